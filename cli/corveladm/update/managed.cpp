/*
 * Builds a candidate from the platform image, shows what would change, asks, and has the control
 * plane do the rolling. The FoundationDB path starts one operation for the cluster and hands it to
 * the shared operation watcher. The Dorvad path first checks every deployment, then starts and
 * awaits one deployment at a time, polling both the operation and the deployment. Report-only runs
 * stop after the plan, before the question and any update request.
 */
#include "corveladm/update/managed.hpp"

#include <algorithm>
#include <ranges>

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/page_guard.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/update/source.hpp"
#include "corveladm/watch/operation_watch.hpp"

namespace corveladm::update {
namespace {

using namespace std::chrono_literals;

constexpr Duration DORVAD_POLL = 2s;
constexpr Duration DORVAD_WAIT = 3600s;

// A local source has no download addresses to pass on, so the candidate then identifies the image
// by uuid and stamp without a source.
std::optional<admin::InfraImageSource> image_source(const UpdateSource& source,
                                                    const channel::ImageEntry& entry) {
  if (source.is_local()) return std::nullopt;
  return admin::InfraImageSource{
      .content_url = entry.content_url.to_string(),
      .manifest_url = entry.manifest_url.to_string(),
      .sha256 = entry.sha256,
      .size_bytes = entry.size_bytes,
  };
}

/// The yes-or-no question of a roll; no is the default.
Result<bool> confirm(std::string_view question) {
  return prompt_yes_no(question, "--yes");
}

// The image of the update recorded on the deployment, if there is one. For a failed deployment
// this tells a resume from a fresh roll.
std::optional<Uuid> persisted_candidate(const admin::DorvadDeploymentView& deployment) {
  if (!deployment.update) return std::nullopt;
  return deployment.update->candidate.image_uuid;
}

// A failed update takes part even when the deployment's own image already equals the candidate,
// because the failure itself still has to be cleared up.
bool takes_part(const admin::DorvadDeploymentView& deployment, const Uuid& candidate) {
  return deployment.state == DorvadDeploymentState::UpdateFailed ||
         deployment.image_uuid != candidate;
}

std::string plan_line(const admin::DorvadDeploymentView& deployment, const Uuid& candidate) {
  if (deployment.state == DorvadDeploymentState::UpdateFailed) {
    // An absent persisted candidate would compare unequal and read as abandoned, but the preflight
    // has refused such a failed deployment by then. If the failed update was going to B, a
    // candidate B resumes it, while a candidate C re-rolls every member.
    if (persisted_candidate(deployment) == candidate) {
      return fmt::format(
          "  dorvad: managed deployment {} will resume its failed update to image {}",
          deployment.name, candidate);
    }
    return fmt::format(
        "  dorvad: managed deployment {} will abandon its failed update and re-roll all members "
        "to image {}",
        deployment.name, candidate);
  }
  // Reached for deployments that have not failed, so equal images here mean that there is nothing
  // to do, in agreement with `takes_part`.
  if (deployment.image_uuid == candidate) {
    return fmt::format("  dorvad: managed deployment {} already on image {}", deployment.name,
                       candidate);
  }
  return fmt::format("  dorvad: managed deployment {} will roll image {} -> {} in node order {}",
                     deployment.name, deployment.image_uuid, candidate, node_order(deployment));
}

}  // namespace

Result<admin::FdbUpdateCandidate> fdb_update_candidate(const UpdateOpts& opts) {
  const auto source = TRY(load_source(opts, false));
  const auto entry = TRY(platform_entry(source));
  return admin::FdbUpdateCandidate{
      .data_format_min_read = entry.data_format_min_read,
      .image_source = image_source(source, entry),
      .image_stamp = entry.stamp,
      .image_uuid = entry.uuid,
  };
}

// Unlike the FoundationDB candidate, this one needs the image's data-format contract for the role.
// A missing or invalid contract fails here, before any deployment is examined.
Result<admin::DorvadUpdateCandidate> managed_dorvad_candidate(const UpdateOpts& opts) {
  const auto source = TRY(load_source(opts, false));
  const auto entry = TRY(platform_entry(source));
  const auto contract = entry.role_data_formats.find("dorvad");
  if (contract == entry.role_data_formats.end()) {
    return fail("corvel-platform image has no signed role_data_formats.dorvad contract");
  }
  TRY(contract->second.validate().context("invalid signed role_data_formats.dorvad contract"));
  return admin::DorvadUpdateCandidate{
      .data_format = {.min_read = contract->second.min_read, .version = contract->second.version},
      .image_source = image_source(source, entry),
      .image_stamp = entry.stamp,
      .image_uuid = entry.uuid,
  };
}

Result<std::vector<admin::InfraZone>> active_fdb_members(const Client& client) {
  auto zones = TRY(resolve::all_infra_zones(client, admin::InfraZoneKind::Fdb)
                       .context("list FoundationDB infra zones"));
  std::erase_if(zones, [](const admin::InfraZone& zone) {
    return zone.state != corvel::store::InfraZoneState::Active;
  });
  // Stable, so members with equal aliases keep their listing order.
  std::ranges::stable_sort(zones, {}, &admin::InfraZone::alias);
  return zones;
}

Result<std::vector<admin::DorvadDeploymentView>> managed_dorvad_deployments(const Client& client) {
  auto deployments = TRY(client.dorvad_deployment_list().all_items(
      guarded("dorvad deployments", "list managed Dorvad deployments")));
  std::erase_if(deployments, [](const admin::DorvadDeploymentView& deployment) {
    return deployment.state == DorvadDeploymentState::Destroyed;
  });
  return deployments;
}

// Accepts an active deployment, or one whose update failed with its candidate still recorded. A
// replacement in progress refuses either of them, which is why it is tested first.
Result<> validate_managed_dorvad_update_preflight(std::string_view name,
                                                  DorvadDeploymentState state, const Uuid& image,
                                                  bool replacing,
                                                  const std::optional<Uuid>& persisted) {
  if (replacing) return fail("managed Dorvad deployment {} has a replacement in progress", name);
  if (state == DorvadDeploymentState::Active) return {};
  if (state == DorvadDeploymentState::UpdateFailed) {
    if (persisted) return {};
    return fail(
        "managed Dorvad deployment {} is in state {} on image {}, but has no persisted update "
        "candidate",
        name, wire(state), image);
  }
  return fail(
      "managed Dorvad deployment {} is in state {} on image {}; expected active or a retryable "
      "update failure",
      name, wire(state), image);
}

// Decides one poll from the operation's state together with the deployment's. It returns true or
// false while the update is sound, and an error once the update can no longer reach the target.
Result<bool> managed_dorvad_update_complete(OperationState operation,
                                            DorvadDeploymentState deployment, const Uuid& image,
                                            const Uuid& target) {
  switch (operation) {
    case OperationState::Pending:
    case OperationState::Running:
    case OperationState::Unwinding:
    // Done and Unwinding also count as still going here, so the caller keeps polling until another
    // state appears or its time runs out.
    case OperationState::Done:
      return false;
    case OperationState::Succeeded:
      // Success of the operation is not enough: the deployment must also be active on the target.
      // An operation that succeeded with the deployment on another image is an error, not a reason
      // to wait.
      if (deployment == DorvadDeploymentState::Active && image == target) return true;
      return fail(
          "managed Dorvad update succeeded, but deployment is state {} on image {}; expected "
          "active on {}",
          wire(deployment), image, target);
    // These states leave the switch for the shared error below. A stuck operation ends the wait as
    // a failed one does.
    case OperationState::Stuck:
    case OperationState::Failed:
    case OperationState::Unwound:
      break;
  }
  return fail("managed Dorvad update operation {} before the deployment reached image {}",
              wire(operation), target);
}

std::string node_order(const admin::DorvadDeploymentView& deployment) {
  return join(deployment.nodes, " -> ",
              [](const auto& node) { return fmt::format("{}", node.node_id); });
}

std::string node_progress(const admin::DorvadDeploymentView& deployment) {
  if (!deployment.update) return "pending";
  return join(deployment.update->nodes, ",", [](const auto& node) {
    return fmt::format("{}={}", node.node_id, wire(node.phase));
  });
}

// `members` serves the printed plan and the count; the request carries the candidate alone.
Result<> run_managed_fdb(const UpdateOpts& opts, const Client& client,
                         std::vector<admin::InfraZone> members, Clock& clock) {
  println("== corveladm update fdb ({}; managed roll) ==", opts.mode());
  const auto candidate = TRY(fdb_update_candidate(opts));

  // A member with no recorded image differs from the candidate and is counted. With candidate B,
  // members on A, on B and unrecorded give two. The count is just reported: a run goes on to the
  // question and the request even when it is zero.
  const auto off_candidate = std::ranges::count_if(members, [&](const admin::InfraZone& member) {
    return member.image_uuid != candidate.image_uuid;
  });
  for (const auto& member : members) {
    if (member.image_uuid == candidate.image_uuid) {
      println("  fdb: {} recorded on image {} already", member.alias, candidate.image_uuid);
    } else {
      println("  fdb: {} will roll image {} -> {} (stamp {})", member.alias,
              text_or(member.image_uuid, "(unrecorded)"), candidate.image_uuid,
              text_or(candidate.image_stamp, "?"));
    }
  }
  if (opts.reports_only()) {
    println("== {}: {} fdb member(s) recorded off the candidate image ==", opts.mode(),
            off_candidate);
    return {};
  }
  // `--yes` short-circuits the question. Declining returns success, and no request has been sent
  // by then.
  if (!opts.yes && !TRY(confirm("Apply the FoundationDB rolling update above? Members are "
                                "reprovisioned one at a time on a quorate cluster."))) {
    println("aborted; FoundationDB members were not changed.");
    return {};
  }

  const auto started =
      TRY(client.fdb_update().body(candidate).send().context("POST /v1/system/fdb/update"));
  println("  fdb: update operation {} accepted", started.operation_id);
  TRY(watch_operation(client, started.operation_id, clock));
  println("== done: FoundationDB members updated ==");
  return {};
}

Result<> run_managed_dorvad(const UpdateOpts& opts, const Client& client,
                            std::vector<admin::DorvadDeploymentView> deployments, Clock& clock) {
  println("== corveladm update dorvad ({}; managed deployments) ==", opts.mode());
  const auto candidate = TRY(managed_dorvad_candidate(opts));
  const Uuid& target = candidate.image_uuid;

  // Every deployment is checked before the first update starts, so one that cannot be rolled stops
  // the run while the others are still untouched. Deployments already on the target are checked
  // too, and so are report-only runs.
  for (const auto& deployment : deployments) {
    TRY(validate_managed_dorvad_update_preflight(
        deployment.name, deployment.state, deployment.image_uuid,
        deployment.replacement.has_value(), persisted_candidate(deployment)));
  }
  // A lazy view that tests `deployments` again on each pass. The count and the update loop agree
  // because neither the list nor `target` changes in between; code that edits the list here would
  // break that.
  auto pending = deployments | std::views::filter([&](const auto& deployment) {
                   return takes_part(deployment, target);
                 });
  const auto count = std::ranges::distance(pending);
  for (const auto& deployment : deployments) println("{}", plan_line(deployment, target));

  if (opts.reports_only()) {
    println("== {}: {} managed deployment update(s) available ==", opts.mode(), count);
    return {};
  }
  if (count == 0) {
    println("== done: all managed Dorvad deployments are current ==");
    return {};
  }
  if (!opts.yes && !TRY(confirm("Apply the managed Dorvad rolling update above? Members are "
                                "reprovisioned one at a time."))) {
    println("aborted; managed Dorvad was not changed.");
    return {};
  }

  // One deployment is awaited before the next begins, so two are not rolling at once on behalf of
  // this run. The first error ends the loop and leaves the later deployments unstarted.
  for (const auto& deployment : pending) {
    const auto started = TRY(client.dorvad_deployment_update()
                                 .id(deployment.id)
                                 .body(candidate)
                                 .send()
                                 .context("start managed Dorvad update for {}", deployment.name));
    println("  dorvad: deployment {} update operation {} accepted", deployment.name,
            started.operation_id);
    TRY(await_managed_dorvad_update(client, deployment.id, started.operation_id, target, clock));
  }
  println("== done: managed Dorvad deployments updated ==");
  return {};
}

Result<> await_managed_dorvad_update(const Client& client, const Uuid& deployment,
                                     const Uuid& operation, const Uuid& target, Clock& clock) {
  // A monotonic deadline is unaffected by changes to the wall clock. Each call sets its own, so
  // the hour applies per deployment and not to the whole run.
  const Duration deadline = clock.monotonic() + DORVAD_WAIT;
  std::optional<std::string> shown;
  for (;;) {
    // The operation is read before the deployment. In the opposite order, an update finishing
    // between the two reads could pair a succeeded operation with an outdated deployment view,
    // which would be reported as a failure.
    const auto detail = TRY(client.operation_view().operation_id(operation).send().context(
        "poll managed Dorvad update operation"));
    const auto view = TRY(client.dorvad_deployment_view()
                              .id(deployment)
                              .send()
                              .context("poll managed Dorvad update"));
    // A terminal failure leaves through TRY, with the command for inspecting the operation in its
    // context. A failed request in either poll above ends the wait as well, without a retry.
    const bool complete =
        TRY(managed_dorvad_update_complete(detail.state, view.state, view.image_uuid, target)
                .context("managed Dorvad update operation {} failed; inspect with: corveladm "
                         "operation show {}",
                         operation, operation));
    if (complete) {
      println("  dorvad: deployment {} is active on image {}", view.name, target);
      return {};
    }
    auto line = fmt::format(
        "operation={} steps={}/{} current={} deployment={} nodes={}", wire(detail.state),
        detail.progress.completed_steps, detail.progress.total_steps,
        detail.progress.current_step.value_or("pending"), wire(view.state), node_progress(view));
    // Progress is printed when it differs from the last line shown, so a long step does not repeat
    // itself every two seconds. `shown` starts empty, which makes the first line print.
    if (line != shown) {
      println("  dorvad: deployment {} {}", view.name, line);
      shown = std::move(line);
    }
    // Tested after the poll, so an update that completes on the last round still counts as
    // success. Timing out ends the waiting and sends nothing to cancel the operation.
    if (clock.monotonic() >= deadline) {
      return fail(
          "timed out waiting for managed Dorvad deployment {} operation {}; inspect with: "
          "corveladm operation show {}",
          view.name, operation, operation);
    }
    clock.sleep(DORVAD_POLL);
  }
}

}  // namespace corveladm::update
