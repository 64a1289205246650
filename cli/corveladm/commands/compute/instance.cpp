/*
 * Builds the `instance` command group and the `ls` shortcut, and supplies the helpers that
 * instance commands share for naming an instance and for printing it after a change. A command on
 * one instance first resolves the user's reference, then calls the API by id. Deletes and
 * lifecycle changes go through confirm_and_run, which gets a summary and the request as a
 * callable. A single instance is offered to emit first, and rendered as text only if emit did not
 * write it.
 */
#include "corveladm/commands/compute/instance.hpp"

#include "corvel-admin-client/compute.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/compute/instance_report.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

/// Unlike a scope, a filter takes nothing from the stored defaults.
struct InstanceFilterArgs {
  std::optional<Ref> silo;
  std::optional<Ref> tenant;
  std::optional<Ref> project;
  std::optional<Ref> cn;
  std::optional<Ref> image;
  std::optional<admin::LifecycleStateKind> state;

  void declare(Args& a) {
    a.heading("Filters");
    a.add(silo, "--silo <SILO>", "Silo (name, uuid, or prefix)");
    a.add(tenant, "--tenant <TENANT>", "Tenant (name, uuid, or prefix)");
    a.add(project, "--project <PROJECT>", "Project (name, uuid, or prefix) within --tenant");
    a.add(cn, "--cn <CN>", "Instances on this CN (hostname, uuid, or prefix)");
    a.add(image, "--image <IMAGE>",
          "Instances from this image (name, name@version, uuid, or prefix)");
    a.add(state, "--state <STATE>");
  }

  // Resolves from the outside in, since a silo narrows the search for a tenant, and a tenant that
  // for a project. An option left out stays empty.
  Result<resolve::InstanceFilter> resolved(const Client& client) const {
    resolve::InstanceFilter filter{.state = state};
    filter.silo = TRY(resolve::silo.id_if(client, silo));
    filter.tenant = TRY(resolve::tenant.id_if(client, tenant, {filter.silo}));
    if (project) {
      // Holds for a project given by uuid too, since project_id takes a tenant that must be there:
      // `--project web` alone is a usage error.
      if (!filter.tenant) return usage_error("--project needs --tenant");
      filter.project = TRY(resolve::project_id(client, *project, *filter.tenant));
    }
    filter.cn = TRY(resolve::cn.id_if(client, cn));
    filter.image = TRY(resolve::image.id_if(client, image));
    return filter;
  }
};

Result<> instance_list_v1(Context& ctx, const InstanceFilterArgs& filter) {
  // Comes first so that an output choice the view cannot meet fails before any request.
  TRY(views::INSTANCE.check(ctx.output));
  auto client = TRY(ctx.client());
  auto instances = TRY(resolve::list_instances(client, TRY(filter.resolved(client))));

  auto rows = views::instance_rows(std::move(instances), resolve::labels(client));
  return render_list(views::INSTANCE, rows, ctx.output);
}

Result<> instance_show_v1(Context& ctx, const InstanceArgs& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(args.resolved(client)).id;
  auto instance = TRY(resolve::instance.read(client, id).context("/v1/instances/{id} get"));

  auto report = TRY(instance_show::gather(client, std::move(instance)));
  if (!TRY(emit(ctx.output, report))) print_raw(TRY(instance_show::render(report, ctx.output)));
  return {};
}

struct Delete {
  MutatingArgs mutating;
  InstanceArgs instance;
  bool force = false;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(instance);
    a.add(force, "--force",
          "Force-delete a non-terminal instance; server still enforces the Stopped/Failed gate "
          "without this flag");
  }
};

Result<> instance_delete_v1(Context& ctx, const Delete& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(args.instance.resolved(client)).id;

  auto summary = fmt::format("delete instance {}{}", id, args.force ? " (forced)" : "");
  return ctx.confirm_and_run(args.mutating, {"delete instance", summary}, [&]() -> Result<> {
    auto request = client.instance_delete().instance_id(id).force(args.force);
    TRY(request.send().context("/v1/instances/{id} delete"));
    return {};
  });
}

struct Lifecycle {
  MutatingArgs mutating;
  InstanceArgs instance;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(instance);
  }
};

// Named constants at namespace scope, because the template below takes its action by reference and
// a string literal cannot be such an argument.
constexpr std::string_view START = "start";
constexpr std::string_view STOP = "stop";
constexpr std::string_view RESTART = "restart";

// One body for all three commands: Action supplies the words, and Operation is the Client member
// that builds the request.
template <const std::string_view& Action, auto Operation>
Result<> instance_lifecycle_v1(Context& ctx, const Lifecycle& args) {
  // Has to come before the change: a bad choice of fields would otherwise be reported only after,
  // say, the instance was stopped.
  TRY(check_instance_fields(ctx.output));
  auto client = TRY(ctx.client());
  auto before = TRY(args.instance.resolved(client));

  auto summary = fmt::format("{} instance {} ({}), currently {}", Action, before.name,
                             short_id(before.id), views::state_text(before.state));
  // Filled only inside the callable, so it stays empty if confirm_and_run succeeds without running
  // it; there is then nothing to show.
  std::optional<admin::Instance> after;
  TRY(ctx.confirm_and_run(args.mutating, {"instance lifecycle", summary}, [&]() -> Result<> {
    auto request = (client.*Operation)().instance_id(before.id);
    // The doubled braces come out as single ones: for STOP the text is /v1/instances/{id}/stop.
    after = TRY(request.send().context("/v1/instances/{{id}}/{}", Action));
    return {};
  }));

  if (!after) return {};
  return show_changed_instance(ctx, *after);
}

constexpr Command COMMANDS[] = {
    command<instance_list_v1>("list", "List instances, fleet-wide unless a filter narrows it")
        .alias("ls"),
    command<instance_show_v1>("show", "Read a single instance"),
    mount(INSTANCE_CREATE),
    command<instance_delete_v1>("delete", "Delete an instance (must be Stopped or Failed)")
        .alias("rm"),
    command<instance_lifecycle_v1<START, &Client::instance_start>>(START, InstanceScopeArgs::ABOUT),
    command<instance_lifecycle_v1<STOP, &Client::instance_stop>>(STOP, InstanceScopeArgs::ABOUT),
    command<instance_lifecycle_v1<RESTART, &Client::instance_reboot>>(RESTART,
                                                                      InstanceScopeArgs::ABOUT),
    mount(INSTANCE_MIGRATE),
    mount(INSTANCE_MOVE_TO_DORVABLOCK),
};

}  // namespace

void InstanceArgs::declare(Args& a) {
  a.add(ref, "<INSTANCE>", "Name, uuid, or uuid prefix");
  a.flatten(scope);
}

// Gives the whole instance, not just its id, because the lifecycle commands also quote its name
// and state.
Result<admin::Instance> InstanceArgs::resolved(const Client& client) const {
  return resolve::instance(client, ref, TRY(scope.resolved(client)));
}

// Builds the view from an empty row just to learn its fields, so views::instance_show must cope
// with a row that has nothing in it.
Result<> check_instance_fields(const OutputArgs& output) {
  return check_fields(output, views::instance_show({}));
}

// What emit gets is the instance as the API returned it; the labels are looked up only for the
// text view.
Result<> show_changed_instance(Context& ctx, const admin::Instance& instance) {
  if (TRY(emit(ctx.output, instance))) return {};

  auto rows = views::instance_rows({instance}, resolve::labels(TRY(ctx.client())));
  return show(ctx.output, instance, views::instance_show(rows.front()));
}

constinit const Command INSTANCE =
    group("instance", "Manage instances (VMs) fleet-wide", COMMANDS).alias("inst");

// A second command on the same handler, so it takes the same filters as `instance list`.
constinit const Command LS =
    command<instance_list_v1>("ls", "A shortcut for `corveladm instance list`");

}  // namespace corveladm::commands
