// Whole file-storage clusters, deployed from a TOML plan through the control plane. The control
// plane does the work; these commands send one request and, unless told not to, follow the
// deployment until the work ends. A wait has no deadline: each request has its time-out, and the
// operator may stop following at any time without stopping the work.
#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/views/file_storage.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"

namespace corveladm::commands {
namespace {

using admin::DorvafsDeploymentState;
using admin::DorvafsDeploymentView;
using admin::DorvafsUpgradeState;
using admin::OperationState;

// Takes the place of a reason that the control plane left empty, so that a failure message still
// reads as a sentence.
constexpr auto NO_REASON = "no reason recorded";
// Shared by read and by deploy_destroy, which sends the same request itself because it has to look
// at the error first.
constexpr auto READ_CONTEXT = "read the DorvaFS deployment";

// The pause before each request in the three loops that follow a deployment: apply, upgrade and
// destroy.
Duration poll_interval() {
  return seconds(5);
}

void warn_shared(bool shared) {
  if (!shared) return;
  // Goes to standard error, so that the JSON of `plan` on standard output stays whole when it is
  // piped or saved.
  eprintln(
      "WARNING: the storage network is the admin network: NAS gateway zones, which serve tenants, "
      "get an address on it. For testing only");
}

Result<> show(const OutputArgs& output, const DorvafsDeploymentView& deployment) {
  // The view may lack the flag, unlike the plan file's type, where it is a plain bool. An absent
  // flag gives no warning.
  warn_shared(deployment.storage_network.shared_with_admin.value_or(false));
  return cli::show(output, deployment, views::dorvafs_deployment_show(deployment));
}

// Also the key by which follow_upgrade tells what it has printed. The phase has to stay in the
// line, or a zone's later phases would count as already seen.
std::string zone_line(const admin::DorvafsUpgradeZone& zone) {
  return fmt::format("{} {} from {} {}", zone.alias,
                     zone.role == admin::DorvafsZoneRole::Storage ? "storage" : "master",
                     short_id(zone.from_image_uuid), wire(zone.phase));
}

void print_plan(const admin::DorvafsUpgradePlan& plan) {
  // With a stamp the heading reads like `upgrading A -> B@S, storage nodes too`; without one, the
  // `@S` is left out. Zones and problems follow, one to a line, in the order in which the plan
  // holds them.
  const auto& upgrade = plan.upgrade;
  println("{} {} -> {}{}{}", plan.dry_run ? "would upgrade" : "upgrading", upgrade.from_image_uuid,
          upgrade.to_image_uuid,
          upgrade.to_image_stamp ? fmt::format("@{}", *upgrade.to_image_stamp) : "",
          upgrade.storage ? ", storage nodes too" : "");
  for (const auto& zone : upgrade.zones) println("  {}", zone_line(zone));
  for (const auto& problem : plan.problems) println("  problem: {}", problem);
  if (plan.operation_id) println("operation {}", *plan.operation_id);
}

struct ImageRef {
  Uuid uuid;
  std::optional<std::string> stamp;
};

/// "<uuid>" or "<uuid>@<stamp>"; the stamp is all after the first "@".
Result<ImageRef> parse_image(std::string_view text) {
  // Without an "@" this is npos, and substr(0, npos) is the whole text, so one call parses both
  // forms. In `<uuid>@a@b` the stamp is `a@b`.
  const auto at = text.find('@');
  auto uuid = TRY(Uuid::parse(text.substr(0, at)).context("{} is not <uuid>[@stamp]", quote(text)));
  if (at == std::string_view::npos) return ImageRef{uuid, std::nullopt};
  const auto stamp = text.substr(at + 1);
  // A trailing "@" is refused rather than read as no stamp, since the operator evidently meant to
  // give one.
  if (stamp.empty()) return fail("{} has an empty stamp", quote(text));
  return ImageRef{uuid, std::string(stamp)};
}

/// By its exact name, its id in any form, or a prefix of its hyphenated id.
bool deployment_matches(const DorvafsDeploymentView& deployment, std::string_view reference) {
  if (deployment.name == reference) return true;
  // Uuid::parse accepts what it can read as an id, whatever the spelling; the prefix test below
  // compares text, so there the hyphens and the case of the letters have to agree with
  // to_string().
  if (const auto id = Uuid::parse(reference); id && *id == deployment.id) return true;
  return deployment.id.to_string().starts_with(reference);
}

Result<std::vector<DorvafsDeploymentView>> list(const Client& client) {
  return client.dorvafs_deployment_list().all_items({.context = "list DorvaFS deployments"});
}

// Fetches the whole list and filters it here. The commands that change a deployment all go through
// this, then use the id of the one match, so a later request can't land on another deployment of a
// similar name.
Result<DorvafsDeploymentView> find(const Client& client, std::string_view reference) {
  auto deployments = TRY(list(client));
  std::erase_if(deployments,
                [&](const auto& each) { return !deployment_matches(each, reference); });
  if (deployments.empty()) return fail("no DorvaFS deployment matches {}", quote(reference));
  // No kind of match outranks another: a reference that is the name of one deployment and begins
  // the id of a second counts as two and is refused.
  if (deployments.size() > 1)
    return fail("{} matches more than one DorvaFS deployment", quote(reference));
  return std::move(deployments.front());
}

Result<DorvafsDeploymentView> read(const Client& client, Uuid id) {
  return client.dorvafs_deployment_view().id(id).send().context(READ_CONTEXT);
}

struct PlanFile {
  std::string file;

  void declare(Args& a) { a.add(file, "--file <FILE>"); }
};

// The plan is JSON whatever the output flags say: it is what `apply` sends.
Result<> deploy_plan(Context&, const PlanFile& args) {
  // The same reader serves deploy_apply, so a file that it refuses here is refused there too.
  const auto plan = TRY(store::read_dorvafs_plan_file(Path(args.file)));
  warn_shared(plan.storage_network.shared_with_admin);
  print_raw(record::to_json_pretty(plan) + "\n");
  return {};
}

struct Apply {
  std::string file;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(file, "--file <FILE>");
    a.add(no_wait, "--no-wait", "Return once the deployment is accepted");
  }
};

Result<> deploy_apply(Context& ctx, const Apply& args) {
  const auto plan = TRY(store::read_dorvafs_plan_file(Path(args.file)));
  warn_shared(plan.storage_network.shared_with_admin);
  // The plan file and the client have separate types for the same request. Going through a generic
  // record value carries the fields across, and a mismatch between the types shows up here, before
  // anything is sent.
  const auto request = TRY(record::from_value<admin::NewDorvafsDeployment>(record::to_value(plan))
                               .context("convert the plan to the client type"));
  // Run on an empty view, ahead of the request: a field selection that the output can't satisfy
  // must not be discovered once the cluster is already being built.
  TRY(check_fields(ctx.output, views::dorvafs_deployment_show({})));

  auto client = TRY(ctx.client());
  auto deployment = TRY(client.dorvafs_deployment_create().body(request).send().context(
      "create the DorvaFS deployment"));
  // The states worth waiting in. Any other state ends the loop, whether it is good or bad.
  const auto under_way = [](DorvafsDeploymentState state) {
    return state == DorvafsDeploymentState::Provisioning ||
           state == DorvafsDeploymentState::Planned;
  };
  // The reply to the create is tested first, so a deployment that is already settled, as when a
  // plan is applied again, is shown without a pause.
  while (!args.no_wait && under_way(deployment.state)) {
    ctx.clock.sleep(poll_interval());
    // A failed read ends the command with that error, while the control plane goes on with the
    // work.
    deployment = TRY(read(client, deployment.id));
  }
  TRY(show(ctx.output, deployment));
  // Tested after the show, so that the operator sees the deployment's details and the command
  // still ends in an error. This holds with --no-wait too, if the reply already says Failed.
  if (deployment.state == DorvafsDeploymentState::Failed)
    return fail("DorvaFS deployment {} failed: {}", deployment.name,
                deployment.state_reason.value_or(NO_REASON));
  return {};
}

struct Status {
  std::optional<std::string> deployment;

  void declare(Args& a) { a.add(deployment, "<DEPLOYMENT>", "Deployment id or name"); }
};

Result<> deploy_status(Context& ctx, const Status& args) {
  // Only the list form uses these columns, so they are checked for it alone, before a session is
  // opened.
  if (!args.deployment) TRY(views::DORVAFS_DEPLOYMENT.check(ctx.output));
  auto client = TRY(ctx.client());
  if (!args.deployment)
    return render_list(views::DORVAFS_DEPLOYMENT, TRY(list(client)), ctx.output);
  return show(ctx.output, TRY(find(client, *args.deployment)));
}

struct Upgrade {
  std::string deployment;
  std::string image;
  bool storage = false;
  bool dry_run = false;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(deployment, "<DEPLOYMENT>", "Deployment id or name");
    a.add(image, "--image <UUID[@STAMP]>", "The platform image, `<uuid>` or `<uuid>@<stamp>`");
    a.add(storage, "--storage", "Upgrade the storage nodes too, one at a time");
    a.add(dry_run, "--dry-run", "Check the deployment and the cluster and print the plan only");
    a.add(no_wait, "--no-wait", "Return once the upgrade is accepted");
  }
};

/// The operation's state when it has stopped for good; a failed read is no news.
std::optional<OperationState> stopped_operation(const Client& client, Uuid operation) {
  // A lost request is passed over because the caller asks again after the next pause. The caller's
  // own read of the deployment is stricter and ends the command on an error.
  auto read = client.operation_view().operation_id(operation).send();
  if (!read) return std::nullopt;
  const auto state = read->state;
  // Other states give nothing back: whether the upgrade went well is read from the deployment's
  // own record, not from the operation.
  if (state == OperationState::Stuck || state == OperationState::Failed ||
      state == OperationState::Unwound)
    return state;
  return std::nullopt;
}

/// Prints each zone's line once for every phase it is seen in, until the upgrade ends.
Result<> follow_upgrade(Context& ctx, const Client& client, const DorvafsDeploymentView& target,
                        const admin::DorvafsUpgradePlan& plan) {
  // Holds whole lines, at most one for each zone, image and phase seen, so a linear search is
  // enough.
  std::vector<std::string> printed;
  while (true) {
    ctx.clock.sleep(poll_interval());
    // The operation has to be read before the deployment. A stop seen first and an upgrade still
    // Running afterwards means that nothing is left to move it on; in the other order, an upgrade
    // that ended between the two reads would be reported as stuck.
    const auto stopped =
        plan.operation_id ? stopped_operation(client, *plan.operation_id) : std::nullopt;
    const auto deployment = TRY(read(client, target.id));
    const auto& upgrade = deployment.upgrade;
    // The record may be gone or belong to a later upgrade. A plan without an operation id ends
    // here as well, since nothing could tell its upgrade from another.
    if (!upgrade || !plan.operation_id || upgrade->operation_id != *plan.operation_id)
      return fail("the deployment no longer shows this upgrade");

    for (const auto& zone : upgrade->zones) {
      auto line = zone_line(zone);
      // A zone seen in one phase at three polls prints one line, and its next phase a second. A
      // phase that begins and ends between two polls is not shown.
      if (std::ranges::find(printed, line) != printed.end()) continue;
      println("  {}", line);
      printed.push_back(std::move(line));
    }
    // Comes after the zones' lines, so that the last phases are printed before the result.
    switch (upgrade->state) {
      // Running is normal as long as the operation is alive; with a stopped operation the loop
      // would otherwise go on without end.
      case DorvafsUpgradeState::Running:
        if (stopped)
          return fail(
              "DorvaFS upgrade operation {}: its unwind did not finish, so some zones may still "
              "run {}; see corveladm operation show {}",
              wire(*stopped), upgrade->to_image_uuid, upgrade->operation_id);
        break;
      case DorvafsUpgradeState::Completed:
        println("DorvaFS deployment {} runs image {}", deployment.name, upgrade->to_image_uuid);
        return {};
      case DorvafsUpgradeState::Failed:
      case DorvafsUpgradeState::Unknown:
        return fail("DorvaFS upgrade {}: {}; see corveladm operation show {}", wire(upgrade->state),
                    upgrade->reason.value_or(NO_REASON), upgrade->operation_id);
    }
  }
}

Result<> deploy_upgrade(Context& ctx, const Upgrade& args) {
  // The image is parsed and the output format checked before the session, so a typing mistake
  // costs no request and starts no upgrade.
  const auto image = TRY(parse_image(args.image));
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto target = TRY(find(client, args.deployment));
  // dry_run is sent along rather than handled here: the control plane does the checking and
  // answers with the same kind of plan either way.
  const auto plan = TRY(client.dorvafs_deployment_upgrade()
                            .id(target.id)
                            .body({.dry_run = args.dry_run,
                                   .image_stamp = image.stamp,
                                   .image_uuid = image.uuid,
                                   .storage = args.storage})
                            .send()
                            .context("upgrade the DorvaFS deployment"));
  // emit tells whether it has written the plan itself in the format asked for; the readable form
  // is printed only when it has not.
  if (!TRY(emit(ctx.output, plan))) print_plan(plan);
  // A dry run has started nothing, so there is nothing to follow.
  if (args.dry_run || args.no_wait) return {};
  return follow_upgrade(ctx, client, target, plan);
}

struct Destroy {
  std::string deployment;
  bool yes = false;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(deployment, "<DEPLOYMENT>", "Deployment id or name");
    a.add(yes, "--yes", "Confirm the destroy");
    a.add(no_wait, "--no-wait", "Return once the destroy is accepted");
  }
};

Result<> deploy_destroy(Context& ctx, const Destroy& args) {
  if (!args.yes) return fail("destroying a DorvaFS deployment deletes all its data; pass --yes");
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // Keeps id and name from before the request, as the record is expected to vanish while the loop
  // below is still asking for it.
  const auto target = TRY(find(client, args.deployment));
  TRY(client.dorvafs_deployment_destroy().id(target.id).send().context(
      "destroy the DorvaFS deployment"));
  println("destroying DorvaFS deployment {}", target.name);
  if (args.no_wait) return {};

  // Until the deployment has shown that its destroy began, an earlier state says nothing.
  bool destroying = false;
  while (true) {
    ctx.clock.sleep(poll_interval());
    auto deployment = client.dorvafs_deployment_view().id(target.id).send();
    // A missing record is the sign of success. It counts even if Destroying was never observed,
    // since the whole destroy may fit between two polls.
    if (!deployment && client::error_status(deployment.error()) == 404) break;
    if (!deployment) return deployment.error().context(READ_CONTEXT);
    // Once set, this stays set. A failed deployment may be destroyed too, and its first polls can
    // still show the old Failed; without the flag that would be taken for a failure of the
    // destroy.
    destroying = destroying || deployment->state == DorvafsDeploymentState::Destroying;
    if (!destroying) continue;
    if (deployment->state == DorvafsDeploymentState::Failed)
      return fail("DorvaFS deployment {} was not destroyed: {}", deployment->name,
                  deployment->state_reason.value_or(NO_REASON));
    // Back to Active after Destroying means that the destroy was given up, so waiting on for a 404
    // would be in vain.
    if (deployment->state == DorvafsDeploymentState::Active)
      return fail("DorvaFS deployment {} was not destroyed", deployment->name);
  }
  println("destroyed DorvaFS deployment {}", target.name);
  return {};
}

struct Delete {
  std::string deployment;
  bool yes = false;

  void declare(Args& a) {
    a.add(deployment, "<DEPLOYMENT>", "Deployment id or name");
    a.add(yes, "--yes", "Confirm the delete");
  }
};

// Whether the deployment may go is the control plane's to judge: one that never went active.
Result<> deploy_delete(Context& ctx, const Delete& args) {
  // Stands first, so that without --yes no session is opened and no deployment is looked up.
  if (!args.yes) return fail("deleting a DorvaFS deployment needs --yes");
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto target = TRY(find(client, args.deployment));
  // Unlike destroy there is nothing to follow: an accepted request is reported as done, and a
  // refusal ends the command with the server's error.
  TRY(client.dorvafs_deployment_delete().id(target.id).send().context(
      "delete the DorvaFS deployment"));
  println("deleted DorvaFS deployment {}", target.name);
  return {};
}

constexpr Command COMMANDS[] = {
    command<deploy_plan>("plan",
                         "Check a plan file and print the request it becomes. Touches nothing"),
    command<deploy_apply>("apply",
                          "Deploy the cluster a plan file describes. Re-applying the same plan "
                          "returns the existing deployment"),
    command<deploy_status>("status", "List deployments, or show one"),
    command<deploy_upgrade>(
        "upgrade",
        "Move a deployment's zones onto another platform image in place: masters one at a time, "
        "then storage nodes with --storage. Each zone keeps its uuid, addresses, secrets, "
        "certificate identity, and data"),
    command<deploy_destroy>("destroy",
                            "Destroy an active or failed deployment that holds no filesystem: its "
                            "NAS gateways, zones, data, and record"),
    command<deploy_delete>("delete", "Delete a deployment that never went active"),
};

}  // namespace

// Mounted in the table of `infra dorvafs` by its address. The earlier extern declaration in
// commands.hpp gives this const the external linkage which that needs.
constinit const Command INFRA_DORVAFS_DEPLOY =
    group("deploy", "Deploy a whole DorvaFS cluster through the control plane", COMMANDS);

}  // namespace corveladm::commands
