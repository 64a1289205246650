/*
 * Turns the control plane's view of a Dorvad deployment into text for the operator, or back into a
 * plan that can be edited. Views come from the client's listing, and a name is looked up in that
 * whole listing on this side. One view then serves three separate uses: `from_view` builds the
 * plan, `format_apply_result` words the outcome of an apply, and `status_report` gathers the
 * status lines. The status helpers append to one shared vector, so the order of the calls is the
 * order of the report. Nothing here prints or keeps state between calls.
 */
#include "corveladm/commands/storage/deploy_report.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-record/described.hpp"

namespace corveladm::storage_deploy {
namespace {

namespace admin = corvel::admin;
namespace store = corvel::store;
using corvel::fail;

// An absent value becomes a dash, so a field keeps its label and its place in the line. `Time`
// goes through its own `to_string`; `if constexpr` discards the other branch, so the fmt call is
// not instantiated for `Time`.
template <class T>
std::string or_dash(const std::optional<T>& value) {
  if (!value) return "-";
  if constexpr (std::is_same_v<T, corvel::Time>)
    return value->to_string();
  else
    return fmt::format("{}", *value);
}

// A network without a VLAN becomes `vlan_id = 0`, since the plan's field is a plain number; VLAN
// 120 stays 120. The netmask is carried over as text and is not parsed here.
Network plan_network(const admin::DorvadDeploymentNetwork& network) {
  return {.nic_tag = network.nic_tag,
          .vlan_id = network.vlan_id.value_or(0),
          .netmask = network.netmask,
          .gateway = network.gateway,
          .resolvers = network.resolvers};
}

// Keeps the uncertified cases apart: no evidence at all gives `unavailable`, unverified evidence
// gives its reason and counts, and the unknown kind gives a fixed text. Certified evidence with
// five coordinators over three domains reads `certified (5 coordinators, 3 domains)`.
std::string evidence_text(const std::optional<store::FdbFaultDomainHaEvidence>& evidence) {
  if (!evidence) return "unavailable";
  using Evidence = store::FdbFaultDomainHaEvidence;
  return evidence->match(
      [](const Evidence::Certified& certified) {
        return fmt::format("certified ({} coordinators, {} domains)", certified.coordinators.size(),
                           certified.distinct_domains);
      },
      [](const Evidence::Unverified& unverified) {
        return fmt::format("unverified (reason={}, observed={}, mapped={}, domains={})",
                           corvel::record::tag_of(unverified.reason),
                           unverified.coordinators_observed, unverified.coordinators_mapped,
                           unverified.distinct_domains);
      },
      [](const Evidence::Unknown&) { return std::string("unverified (reason=unknown)"); });
}

// Adds the policy and evidence lines, then at most one warning. Whether to warn depends on the
// evidence alone; the policy only picks the wording, so a deployment that does not require HA is
// still reported when it is not certified.
void metadata_ha_status(const DorvadDeploymentView& view, std::vector<std::string>& lines) {
  const bool required = view.require_fdb_ha;
  lines.push_back(fmt::format("  FDB HA policy: {}", required ? "required" : "not required"));
  lines.push_back(fmt::format("  FDB HA evidence: {}", evidence_text(view.fdb_ha_evidence)));
  using Evidence = store::FdbFaultDomainHaEvidence;
  if (!view.fdb_ha_evidence) {
    lines.push_back(required ? "WARNING: FoundationDB fault-domain HA is required but current "
                               "verification evidence is unavailable"
                             : "WARNING: FoundationDB fault-domain HA was not required; current "
                               "verification evidence is unavailable");
    return;
  }
  // Certified evidence is the one case that ends without a warning.
  if (view.fdb_ha_evidence->is<Evidence::Certified>()) return;
  // Stays `unknown` for evidence that is neither certified nor unverified, which agrees with the
  // reason that `evidence_text` prints for it.
  std::string reason = "unknown";
  if (const auto* unverified = view.fdb_ha_evidence->get_if<Evidence::Unverified>())
    reason = corvel::record::tag_of(unverified->reason);
  lines.push_back(
      required
          ? fmt::format("WARNING: FoundationDB fault-domain HA is required but is not currently "
                        "verified (reason={})",
                        reason)
          : fmt::format("WARNING: FoundationDB fault-domain HA was not required and is not "
                        "currently verified (reason={})",
                        reason));
}

// Adds nothing when the view holds no reconfiguration. Otherwise the lines go from the change as a
// whole to its nodes and then, for a scale-down, to the retiring node, indented further as the
// detail grows.
void reconfiguration_status(const DorvadDeploymentView& view, std::vector<std::string>& lines) {
  if (!view.reconfiguration) return;
  const auto& change = *view.reconfiguration;
  lines.push_back(fmt::format(
      "  pending TOML target: kind={} operation={} phase={} effective {} member(s)/RF={} -> "
      "target {} member(s)/RF={} target-plan={}",
      change.kind, change.operation_id, change.phase, change.source_member_count,
      change.source_replication, change.target_member_count, change.target_replication,
      change.target_plan_hash));
  for (const auto& node : change.nodes) {
    lines.push_back(fmt::format("    add-node={} phase={} zone={} provision-job={} failure={}",
                                node.node_id, node.phase, or_dash(node.infra_zone_id),
                                or_dash(node.provision_job_id), or_dash(node.failure)));
  }
  // A change without scale-down details ends here, which also makes the dereference below valid.
  if (!change.scale_down) return;
  const auto& down = *change.scale_down;
  lines.push_back(fmt::format(
      "    retire-node={} one-way={} write-fenced={} drain-observers={} removal-observers={}",
      down.retiring_node_id, down.one_way, down.writes_fenced, fmt::join(down.drain_observers, ","),
      fmt::join(down.membership_removed_observers, ",")));
  // Capacity and proof are separate optionals, so either line can appear without the other.
  if (const auto& capacity = down.capacity) {
    lines.push_back(
        fmt::format("      capacity observed={} retiring-live={} survivor-usable={} required={}",
                    capacity->observed_at.to_string(), capacity->retiring_live_bytes,
                    capacity->survivor_usable_bytes, capacity->required_bytes));
  }
  if (const auto& proof = down.proof) {
    lines.push_back(fmt::format(
        "      evacuation audit={} completed={} current={} history={} pending={} ec-refs={} "
        "underreplicated={} scan-failures={} transient-failures={} lost={}",
        proof->audit_id, proof->completed_at.to_string(), proof->current_objects_scanned,
        proof->history_versions_scanned, proof->replicated_objects_pending,
        proof->ec_shard_references, proof->underreplicated, proof->scan_failures,
        proof->transient_failures, proof->lost_objects));
  }
  // Printed for a scale-down whether or not a teardown job exists; until the view carries the job
  // and the destruction time, both fields show a dash.
  lines.push_back(fmt::format("      teardown-job={} zone-destroyed={}",
                              or_dash(down.teardown_job_id), or_dash(down.zone_destroyed_at)));
}

// With `with_routes` false, gateway and resolvers print as dashes even if the network has them;
// `status_report` asks for that on the storage network. A missing VLAN prints as 0, as in
// `plan_network`. An empty resolver list with routes on leaves the field blank, not a dash.
std::string network_line(const admin::DorvadDeploymentNetwork& network, bool with_routes) {
  return fmt::format("nic-tag={} vlan={} netmask={} gateway={} resolvers={}", network.nic_tag,
                     network.vlan_id.value_or(0), network.netmask,
                     with_routes ? or_dash(network.gateway) : "-",
                     with_routes ? fmt::format("{}", fmt::join(network.resolvers, ",")) : "-");
}

}  // namespace

Result<std::vector<DorvadDeploymentView>> all_dorvad_deployments(const admin::Client& client) {
  return client.dorvad_deployment_list().all_items({.context = "list Dorvad deployments"});
}

// Names are compared exactly, so case counts. A failed listing is passed on as its own error,
// while a listing without the name gives the error at the end; a caller that gets a value
// therefore has a real deployment.
Result<DorvadDeploymentView> deployment_named(const admin::Client& client, std::string_view name) {
  auto deployments = TRY(all_dorvad_deployments(client));
  // The vector is local to this call, so the match is moved out of it rather than copied.
  for (auto& deployment : deployments)
    if (deployment.name == name) return std::move(deployment);
  return fail("no Dorvad deployment named `{}`", name);
}

// Takes over only what a plan can express and drops what the server observes, such as state and
// node health. `version` is the plan format's constant, not the view's `plan_version`, which
// `status_report` shows.
DorvadDeploymentPlan from_view(const DorvadDeploymentView& view) {
  DorvadDeploymentPlan plan{
      .version = PLAN_VERSION,
      .cluster = {.name = view.name,
                  .region = view.region,
                  .image_uuid = view.image_uuid,
                  .replication = view.replication,
                  .s3_endpoint = view.s3_endpoint,
                  .allow_insecure_s3_endpoint = view.allow_insecure_s3_endpoint,
                  .require_fdb_ha = view.require_fdb_ha},
      .control_network = plan_network(view.control_network),
  };
  // Stays empty when the view has no storage network, so the sharing is kept as such and not
  // written out as a copy of the control network.
  if (view.storage_network) plan.storage_network = plan_network(*view.storage_network);
  for (const auto& node : view.nodes) {
    plan.node.push_back({.node_id = node.node_id,
                         .rack = node.rack,
                         .cn_uuid = node.cn_uuid,
                         .control_ip = node.control_ip,
                         .peer_ip = node.peer_ip});
  }
  // The plan's revision is a digest of its written form, so sorting keeps the order of the
  // server's listing out of it. Nodes listed as 3, 1, 2 are written as 1, 2, 3.
  std::ranges::stable_sort(plan.node, {}, &Node::node_id);
  return plan;
}

// Picks the sentence by the disposition. The kind and suffix are prepared first but used only by
// the three reconfiguration outcomes; without a reconfiguration in the view they read
// `reconfiguration` and nothing.
std::string format_apply_result(const DorvadDeploymentView& view) {
  using Disposition = store::DorvadApplyDisposition;
  std::string kind = "reconfiguration";
  std::string suffix;
  // Growing from three members to five at replication 3 gives the kind `scale-up` and a suffix
  // with `effective 3/RF=3 -> target 5/RF=3`. A kind other than the two tested keeps the general
  // word.
  if (const auto& change = view.reconfiguration) {
    if (change->kind == admin::DorvadReconfigurationKind::ScaleUp) kind = "scale-up";
    if (change->kind == admin::DorvadReconfigurationKind::ScaleDown) kind = "scale-down";
    suffix =
        fmt::format(" (operation {}, effective {}/RF={} -> target {}/RF={}, phase={})",
                    change->operation_id, change->source_member_count, change->source_replication,
                    change->target_member_count, change->target_replication, change->phase);
  }
  // An absent disposition is taken as `Unknown`, and both end in the general sentence after the
  // switch. There is no `default`, so a compiler that warns about unhandled enumerators can point
  // out a new disposition.
  switch (view.apply_disposition.value_or(Disposition::Unknown)) {
    case Disposition::Created:
      return fmt::format("Dorvad deployment {} creation started (id {}, state: {})", view.name,
                         view.id, view.state);
    case Disposition::Idempotent:
      return fmt::format(
          "Dorvad deployment {} already matches the committed TOML plan (id {}, state: {})",
          view.name, view.id, view.state);
    case Disposition::EndpointUpdated:
      return fmt::format("Dorvad deployment {} S3 endpoint updated to {} (id {})", view.name,
                         view.s3_endpoint, view.id);
    case Disposition::FdbHaPolicyUpgraded:
      return fmt::format("Dorvad deployment {} FDB HA policy upgraded to required (id {})",
                         view.name, view.id);
    case Disposition::ReconfigurationStarted:
      return fmt::format("Dorvad deployment {} TOML {} started{}", view.name, kind, suffix);
    case Disposition::ReconfigurationObserved:
      return fmt::format("Dorvad deployment {} same TOML {} is already in progress{}", view.name,
                         kind, suffix);
    case Disposition::ReconfigurationResumed:
      return fmt::format("Dorvad deployment {} TOML {} resumed{}", view.name, kind, suffix);
    case Disposition::Unknown:
      break;
  }
  return fmt::format("Dorvad deployment {} accepted (id {}, state: {})", view.name, view.id,
                     view.state);
}

std::vector<std::string> status_report(const DorvadDeploymentView& view) {
  // The count runs over the reported statuses and is shown against their number, not the number of
  // members. Three members with two statuses, both healthy, give `effective-members=3` and
  // `observed-healthy=2/2`.
  const auto healthy =
      std::ranges::count(view.node_statuses, admin::DorvadNodeObservedHealth::Healthy,
                         &admin::DorvadNodeStatus::observed_health);
  std::vector<std::string> lines{
      fmt::format("{} (id {}): plan-v={} desired={} effective-members={} effective-rf={} "
                  "observed-healthy={}/{} S3 VIP={}{}",
                  view.name, view.id, view.plan_version, view.state, view.nodes.size(),
                  view.replication, healthy, view.node_statuses.size(), view.s3_endpoint,
                  view.state_reason ? fmt::format("; reason={}", *view.state_reason) : "")};
  metadata_ha_status(view, lines);
  lines.push_back("  control: " + network_line(view.control_network, true));
  lines.push_back(view.storage_network ? "  storage: " + network_line(*view.storage_network, false)
                                       : "  storage: shared with control network");
  reconfiguration_status(view, lines);
  // Without statuses the first line reads `observed-healthy=0/0`; this line tells that health is
  // unreported, not bad.
  if (view.node_statuses.empty())
    lines.push_back("Per-node health was not reported by the control plane");
  for (const auto& node : view.node_statuses) {
    // The port after the peer address is the `ADMIN_PORT` constant, not a value from the status.
    // Zone and job fields may be absent and go through `or_dash`.
    lines.push_back(fmt::format(
        "  node={} rack={} cn={} control={} peer={}:{} role={} desired={} zone={} zone-state={} "
        "provision-job={} provision-state={} membership={} health={}",
        node.node_id, node.rack, node.cn_uuid, node.control_ip, node.peer_ip, ADMIN_PORT, node.role,
        node.desired_state, or_dash(node.infra_zone_id), or_dash(node.infra_zone_state),
        or_dash(node.provision_job_id), node.provision_state, node.membership_state,
        node.observed_health));
  }
  if (view.allow_insecure_s3_endpoint)
    lines.push_back("WARNING: S3 endpoint is explicit insecure HTTP");
  return lines;
}

}  // namespace corveladm::storage_deploy
