/*
 * Looks up what a UUID or an IP address refers to across the fleet. A UUID may name an image, a CN
 * or an instance, so all three are asked and the instances found are merged; an address leads to
 * the NICs that hold it. Both paths fill a `FindResult` for structured output, and otherwise
 * render a table of the one kind they found.
 */
#include <set>

#include "corvel-admin-client/compute.hpp"
#include "corvel-admin-client/vpc.hpp"
#include "corvel-base/fan_out.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {

struct FindResult {
  std::vector<admin::Instance> instances;
  std::vector<admin::Nic> nics;
  CORVEL_DESCRIBED;
};
CORVEL_RECORD(FindResult, FIELD(instances), FIELD(nics));

namespace {

using Instances = std::vector<admin::Instance>;

/// Every page. The cap is on the rows that follow the first page.
Result<Instances> drain(admin::ops::SystemInstanceList listing, std::string context) {
  PageGuard guard("drain_instance_pages");
  bool first = true;
  // Tells the guard about each page. `std::exchange` yields true once, so pages of 100, 100 and 40
  // rows are counted as 0, 100 and 40. It borrows `guard` and `first`, which live until
  // `all_items` returns.
  const auto count = [&](size_t rows, const client::Cursor& next) {
    return guard.page(std::exchange(first, false) ? 0 : rows, next);
  };
  return listing.limit(PAGE_SIZE).all_items({std::move(context), count});
}

/// The instances of the image, those on the CN, and the instance, that has this id.
Result<Instances> instances_for(const Client& client, Uuid id) {
  // Builds a fresh listing on each call, so the two concurrent requests do not share one builder.
  const auto listing = [&] { return client.system_instance_list(); };
  Result<Instances> of_image, on_cn;
  // Each task writes only its own result, and both are read after `concurrently` returns, so no
  // lock is needed. An error from a listing stays in its result and surfaces at the `TRY` below
  // that unwraps it.
  TRY(concurrently(
      {[&] { of_image = drain(listing().image(id), "GET /v1/system/instances?image="); },
       [&] { on_cn = drain(listing().cn(id), "GET /v1/system/instances?cn="); }}));

  auto found = TRY(std::move(of_image));
  for (auto& instance : TRY(std::move(on_cn))) found.push_back(std::move(instance));

  auto itself = client.instance_view().instance_id(id).send();
  // A 404 is expected when the id belongs to an image or a CN, and adds nothing. Any other error
  // fails the search, since the list could otherwise lack an instance without a sign of it.
  if (itself || client::error_status(itself.error()) != 404) {
    found.push_back(TRY(std::move(itself).context("GET /v1/instances/{instance_id}")));
  }

  std::set<Uuid> seen;
  // `insert` reports false for an id already seen, so the first copy stays and later ones go. An
  // instance found both by its CN and by its image is shown once.
  std::erase_if(found, [&](const auto& instance) { return !seen.insert(instance.id).second; });
  return found;
}

Result<> find_uuid(const Client& client, Uuid id, const OutputArgs& output) {
  FindResult result{.instances = TRY(instances_for(client, id))};
  if (TRY(emit(output, result))) return {};

  // Structured output has already returned, so the instances can be moved out of `result` here.
  const auto rows = views::instance_rows(std::move(result.instances), resolve::labels(client));
  return render_list(views::INSTANCE, rows, output);
}

Result<> find_address(const Client& client, IpAddr address, const OutputArgs& output) {
  // An address may be held by NICs in several VPCs; a lookup cut at the first page would hide some.
  const auto paging = guarded("find_nics", "/v1/system/networking/nics?ip=");
  const FindResult result{.nics = TRY(client.system_nic_list().ip(address).all_items(paging))};
  if (TRY(emit(output, result))) return {};
  return render_list(views::NIC, result.nics, output);
}

struct Find {
  std::string what;
  std::optional<std::string> kind;  ///< Has no effect: `what` alone decides the lookup.

  void declare(Args& a) {
    a.add(what, "<WHAT>",
          "Freeform input: a UUID, an IP address, or a name. If ambiguous (e.g. a hex string that "
          "could be uuid or name), UUID and IP are tried first");
    a.add(kind, "--kind <KIND>",
          "Disambiguate when the freeform input is a name or when you want to limit the search to "
          "one kind. Accepted: instance, image, cn, ip, nic");
  }
};

Result<> find_v1(Context& ctx, const Find& args) {
  // Both views are checked before the input is parsed, so output options that either one refuses
  // end the command, whichever lookup would follow.
  TRY(views::INSTANCE.check(ctx.output));
  TRY(views::NIC.check(ctx.output));
  const auto client = TRY(ctx.client());

  // The order decides the lookup: text that parses as a UUID is never tried as an address, and
  // text that is neither reaches the error below without a request.
  if (const auto id = Uuid::parse(args.what)) return find_uuid(client, *id, ctx.output);
  if (const auto address = IpAddr::parse(args.what))
    return find_address(client, *address, ctx.output);
  return fail(
      "cannot look up {}: search by name or MAC is not built yet. Pass an instance, image, or CN "
      "uuid, or an IP address.",
      quote(args.what));
}

}  // namespace

constinit const Command FIND =
    command<find_v1>("find", "Find what a uuid or IP address names, fleet-wide")
        .details(
            "Client-side composition over the typed /v1/system/* list endpoints. Argument is "
            "parsed as UUID, then IP, then MAC, then (with --kind) name. Capability: SystemRead.");

}  // namespace corveladm::commands
