// The NAS gateway sets that serve tenant filesystems, and the rebuild of their gateways on the
// pinned image. Which gateways to rebuild, in which order and on which image is the server's call:
// the command prints what the server accepted and follows its operation.
#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/storage-deployments.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/tenant_scope.hpp"
#include "corveladm/views/file_storage.hpp"

namespace corveladm::commands {
namespace {

using admin::NasGatewaySet;
using admin::OperationState;

constexpr auto LIST_CONTEXT = "list NAS gateway sets";
constexpr auto KIND = "NAS gateway set";

Result<> gateway_list(Context& ctx, const TenantScope& args) {
  TRY(views::GATEWAY_SET.check(ctx.output));
  auto client = TRY(ctx.client());
  auto sets = TRY(client.storage_nas_gateway_list()
                      .project(args.project)
                      .tenant(args.tenant)
                      .send()
                      .context(LIST_CONTEXT));
  return render_list(views::GATEWAY_SET, sets, ctx.output);
}

// Lists the sets of all tenants on each call. It serves both the operator's prefix and
// `await_replace`, which passes the full id as text and so gets the set's current state.
Result<NasGatewaySet> find_set(const Client& client, std::string_view reference) {
  const auto sets = TRY(client.storage_nas_gateway_list().send().context(LIST_CONTEXT));
  return by_id_prefix(sets, reference, KIND);
}

struct Replace {
  std::string set;
  // Passed to the server as it is; an empty value leaves the choice of gateways to the server.
  std::optional<Uuid> gateway;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(set, "<SET>", "Gateway set id or id prefix");
    a.add(gateway, "--gateway <GATEWAY>",
          "Replace only this gateway, whatever image it runs. Without it, every gateway not on "
          "the pinned image is replaced");
    a.add(no_wait, "--no-wait", "Return once the replacement is accepted");
  }
};

/// Prints the set's line whenever it changes, until the operation ends. A set that cannot be read
/// again costs that poll its line, not the wait.
Result<> await_replace(Context& ctx, const Client& client, Uuid set_id, Uuid operation_id) {
  // A set's line starts with two spaces and is never empty, so the first one read is always
  // printed. Later polls print only when the state or the gateways' text differs.
  std::string last;
  while (true) {
    ctx.clock.sleep(seconds(5));
    // Unlike the set below, an operation that cannot be read ends the wait with an error, because
    // only its state can tell when to stop.
    const auto operation = TRY(client.operation_view()
                                   .operation_id(operation_id)
                                   .send()
                                   .context("read the replace operation"));
    // Read after the operation and before its state is judged, so the set's line at the end is
    // still printed before the command returns.
    if (auto set = find_set(client, set_id.to_string())) {
      auto line = fmt::format("  {} {}", wire(set->state), views::gateways(*set));
      if (line != last) println("{}", line);
      last = std::move(line);
    }
    switch (operation.state) {
      case OperationState::Succeeded:
      case OperationState::Done:
        return {};
      // `Stuck` ends the wait as a failure, as `Failed` and `Unwound` do; the message points to
      // the operation for details.
      case OperationState::Stuck:
      case OperationState::Failed:
      case OperationState::Unwound:
        return fail("NAS gateway replace {}; see corveladm operation show {}",
                    wire(operation.state), operation_id);
      // `Unwinding` is still in progress: polling goes on until the operation reaches one of the
      // ending states, such as `Unwound`, which is reported as a failure.
      case OperationState::Pending:
      case OperationState::Running:
      case OperationState::Unwinding:
        break;
    }
  }
}

Result<> gateway_replace(Context& ctx, const Replace& args) {
  // Checks the output format before the request, so a bad choice cannot surface only after the
  // replacement has started.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto target = TRY(find_set(client, args.set));
  const auto started = TRY(client.storage_nas_gateway_replace()
                               .id(target.id)
                               .body({.gateway = args.gateway})
                               .send()
                               .context("replace NAS gateways"));
  // When `emit` has written the reply, the command ends here, without the text below and without
  // waiting, whether or not `--no-wait` was given.
  if (TRY(emit(ctx.output, started))) return {};

  // No operation id means the server started nothing. This is a success, and returning here keeps
  // the dereferences below valid.
  if (!started.operation_id) {
    println("every gateway of set {} runs image {}", short_id(target.id), started.image_id);
    return {};
  }
  // Keeps the order of the server's reply; two gateways A and B read `replacing A then B on
  // image`, followed by the image and the operation.
  std::vector<std::string> gateways;
  for (const auto& gateway : started.gateways) gateways.push_back(short_id(gateway));
  println("replacing {} on image {}, operation {}", fmt::join(gateways, " then "), started.image_id,
          *started.operation_id);
  if (args.no_wait) return {};
  // Waits on the ids from the resolved set and the reply, not on the operator's prefix, which need
  // not stay unique while the operation runs.
  return await_replace(ctx, client, target.id, *started.operation_id);
}

constexpr Command COMMANDS[] = {
    command<gateway_list>("list", "List gateway sets, across every tenant or narrowed to one")
        .alias("ls"),
    command<gateway_replace>(
        "replace",
        "Rebuild a set's gateway zones on the pinned gateway image (`storage.nas_gateway_image`): "
        "the standby first, then the active. Guests keep the address they mount; they see a "
        "server restart and reclaim their state in the NFS grace period"),
};

}  // namespace

// Built at compile time from the table above, so no other file can see it before it is
// initialised.
constinit const Command STORAGE_GATEWAY =
    group("gateway", "NAS gateway sets serving tenant filesystems", COMMANDS);

}  // namespace corveladm::commands
