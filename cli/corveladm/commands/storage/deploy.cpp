/*
 * Plans, submits, exports and repairs Dorvad deployments described by a TOML file. Commands that
 * take such a file read it through storage_deploy::load, so a plan has passed validation before it
 * is shown or sent. Apply then compares the plan with the registered compute nodes and turns it
 * into a request; replace sends a single member of it. Export runs the other way, from the
 * deployed view back to a plan, which can be edited and handed to replace or apply.
 */
#include "corvel-admin-client/hardware.hpp"
#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/deploy_plan.hpp"
#include "corveladm/commands/storage/deploy_report.hpp"

namespace corveladm::commands {
namespace {

using admin::DorvadDeploymentView;
using record::TomlArrays;
using storage_deploy::DorvadDeploymentPlan;
using storage_deploy::Network;

// Taken by both plan and apply, so the same file can be looked over first and then submitted.
struct PlanFile {
  std::string file;

  void declare(Args& a) { a.add(file, "--file <FILE>"); }
};

// Without routes, the gateway and resolvers print as "-". That hides nothing for a storage
// network, because validation refuses both there. A control network may lack a gateway, and then
// shows "-" as well.
std::string summary_network(const Network& network, bool with_routes) {
  std::vector<std::string> resolvers;
  for (const auto& resolver : network.resolvers) resolvers.push_back(resolver.to_string());
  return fmt::format("nic-tag={} vlan={} netmask={} gateway={} resolvers={}", network.nic_tag,
                     network.vlan_id, network.netmask,
                     with_routes && network.gateway ? network.gateway->to_string() : "-",
                     with_routes ? fmt::format("{}", fmt::join(resolvers, ",")) : "-");
}

// Works from the file alone and makes no client, so it can run with no control plane at hand.
Result<> storage_deploy_plan(Context& ctx, const PlanFile& args) {
  const auto plan = TRY(storage_deploy::load(args.file));
  const auto revision = TRY(storage_deploy::revision(plan));

  // An absent network becomes a default Value, which keeps the storage_network key in the document
  // in either case.
  const auto network = [](const std::optional<Network>& network) {
    return network ? record::to_value(*network) : record::Value();
  };
  const auto& cluster = plan.cluster;
  const record::Value document = record::Object{
      {"allow_insecure_s3_endpoint", cluster.allow_insecure_s3_endpoint},
      {"cluster", cluster.name},
      {"control_network", record::to_value(plan.control_network)},
      {"image_uuid", cluster.image_uuid},
      {"nodes", record::to_value(plan.node)},
      {"region", cluster.region},
      {"replication", cluster.replication},
      {"require_fdb_ha", cluster.require_fdb_ha},
      {"revision", revision},
      {"s3_endpoint", cluster.s3_endpoint},
      {"storage_network", network(plan.storage_network)},
  };
  if (TRY(emit(ctx.output, document))) return {};

  println("Dorvad deployment plan: {}", cluster.name);
  println("  version:  {}", plan.version);
  println("  revision: {}", revision);
  println("  RF:       {}", cluster.replication);
  println("  image:    {}", cluster.image_uuid);
  println("  S3 VIP:   {}", cluster.s3_endpoint);
  // Shown only when the plan permits plain HTTP, so the exception stands out in the summary.
  if (cluster.allow_insecure_s3_endpoint) println("  S3 mode:  INSECURE HTTP");
  println("  FDB HA:   {}", cluster.require_fdb_ha);
  println("  control:  {}", summary_network(plan.control_network, true));
  if (plan.storage_network)
    println("  storage:  {}", summary_network(*plan.storage_network, false));
  else
    println("  storage:  shared with control network");
  for (const auto& node : plan.node) {
    println("  node {} rack={} cn={} control={} peer={}", node.node_id, node.rack, node.cn_uuid,
            node.control_ip, node.peer_ip);
  }
  return {};
}

/// A member may be placed only on an approved compute node whose agent was heard from lately.
Result<> preflight(const Client& client, const DorvadDeploymentPlan& plan) {
  // In seconds, measured against the clock of the machine running the command. A heartbeat 120
  // seconds old still passes; one 121 seconds old does not.
  constexpr int64_t LONGEST_SILENCE = 120;
  auto cns = TRY(client.cn_list().all_items(
      {.context = "list compute nodes for Dorvad deployment preflight"}));
  // Members are checked in plan order and the first that fails ends the run, so a later one may
  // still have a problem once this one is mended.
  for (const auto& node : plan.node) {
    const auto cn = std::ranges::find(cns, node.cn_uuid, &admin::CnView::server_uuid);
    if (cn == cns.end()) return fail("selected CN {} is not registered", node.cn_uuid);
    if (cn->state != admin::CnState::Approved)
      return fail("selected CN {} is not approved", node.cn_uuid);
    // A node that has no last_seen time counts as silent; the test for it must come before the
    // dereference.
    const bool heard =
        cn->last_seen && system_clock().now() - *cn->last_seen <= seconds(LONGEST_SILENCE);
    if (!heard) return fail("selected CN {} has no active agent heartbeat", node.cn_uuid);
  }
  return {};
}

Result<> storage_deploy_apply(Context& ctx, const PlanFile& args) {
  auto plan = TRY(storage_deploy::load(args.file));
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // Nothing has been submitted yet, so a missing, unapproved or silent node costs no clean-up.
  TRY(preflight(client, plan));
  // Consumes the plan: its strings are moved into the request, so preflight has to come first and
  // the plan must not be read below.
  auto request = TRY(std::move(plan).into_request());
  auto deployment = TRY(client.dorvad_deployment_create().body(request).send().context(
      "submit placement-aware Dorvad deployment"));
  println("{}", storage_deploy::format_apply_result(deployment));
  return {};
}

struct ClusterName {
  std::string cluster_name;

  void declare(Args& a) { a.add(cluster_name, "<CLUSTER_NAME>"); }
};

Result<> storage_deploy_status(Context& ctx, const ClusterName& args) {
  auto client = TRY(ctx.client());
  // The deployment is looked up by cluster name; the report is then built from that one view with
  // no further request.
  const auto deployment = TRY(storage_deploy::deployment_named(client, args.cluster_name));
  for (const auto& line : storage_deploy::status_report(deployment)) println("{}", line);
  return {};
}

struct Export {
  std::string cluster_name;
  std::optional<std::string> file;

  void declare(Args& a) {
    a.add(cluster_name, "<CLUSTER_NAME>");
    a.add(file, "--file <FILE>", "Write the TOML here instead of stdout");
  }
};

Result<> storage_deploy_export(Context& ctx, const Export& args) {
  auto client = TRY(ctx.client());
  const auto deployment = TRY(storage_deploy::deployment_named(client, args.cluster_name));
  const auto plan = storage_deploy::from_view(deployment);
  auto text = TRY(storage_deploy::write(plan, TomlArrays::MultiLine)
                      .context("serialize Dorvad deployment export"));
  // Ends the text with exactly one added newline when it has none, and leaves it alone otherwise.
  if (!text.ends_with('\n')) text += '\n';

  // An edited plan that a failed write would cut short is lost, so the file is replaced whole.
  if (args.file) {
    TRY(write_atomic(Path(*args.file), text).context("writing deployment export {}", *args.file));
  } else {
    // Printed raw, then checked, so that a closed pipe or full disk behind stdout is reported as a
    // failed export and not as success.
    print_raw(text);
    TRY(cli::check_output_written().context("writing Dorvad deployment export to stdout"));
  }
  // Validation asks for at least three nodes and a factor of at least 3, so load would refuse this
  // file as it stands. The export itself still succeeds, and the warning goes through eprintln to
  // stay out of TOML sent to stdout.
  if (deployment.replication == 1) {
    eprintln(
        "WARNING: exported RF1 Dorvad deployment cannot be reapplied until edited to at least "
        "three members and RF3");
  }
  return {};
}

// The file holds the edited plan and node_id picks the member to replace. The id stays the same
// while its compute node, addresses and rack come from the file.
struct Replace {
  std::string file;
  uint32_t node_id = 0;

  void declare(Args& a) {
    a.add(file, "--file <FILE>");
    a.add(node_id, "--node-id <NODE_ID>");
  }
};

Result<> storage_deploy_replace(Context& ctx, const Replace& args) {
  const auto plan = TRY(storage_deploy::load(args.file));
  // Looked up before the client is made, so a mistyped id fails locally.
  const auto member = std::ranges::find(plan.node, args.node_id, &storage_deploy::Node::node_id);
  if (member == plan.node.end()) return fail("plan does not contain node_id {}", args.node_id);
  TRY(ctx.output.format());

  auto client = TRY(ctx.client());
  auto deployments = TRY(storage_deploy::all_dorvad_deployments(client).context(
      "list Dorvad deployments before replacement"));
  // The plan knows the deployment by name but the request needs its id, hence the search through
  // the list.
  const auto found = std::ranges::find(deployments, plan.cluster.name, &DorvadDeploymentView::name);
  if (found == deployments.end()) return fail("no Dorvad deployment named `{}`", plan.cluster.name);

  // Only this member's fields are sent. Edits to other nodes or to the cluster section are
  // validated by load but have no effect here.
  admin::DorvadReplacementRequest body{.cn_uuid = member->cn_uuid,
                                       .control_ip = member->control_ip,
                                       .node_id = args.node_id,
                                       .peer_ip = member->peer_ip,
                                       .rack = member->rack};
  auto replaced = TRY(client.dorvad_deployment_replace().id(found->id).body(body).send().context(
      "replace Dorvad node {}", args.node_id));
  println("Dorvad replacement accepted for {} node {} (deployment {}, state: {})", replaced.name,
          args.node_id, replaced.id, replaced.state);
  return {};
}

constexpr Command COMMANDS[] = {
    command<storage_deploy_plan>(
        "plan",
        "Parse and validate a versioned Dorvad deployment plan without changing the cluster"),
    command<storage_deploy_apply>(
        "apply", "Preflight a deployment plan against registered compute nodes, then submit it"),
    command<storage_deploy_export>(
        "export", "Export the effective Dorvad deployment as editable version-2 TOML"),
    command<storage_deploy_status>("status", "Show the durable deployment status for a cluster"),
    command<storage_deploy_replace>(
        "replace", "Safely replace one Dorvad member using an edited deployment plan"),
};

}  // namespace

constinit const Command STORAGE_DEPLOY =
    group("deploy", "Declaratively plan and deploy a placement-aware Dorvad cluster", COMMANDS);

}  // namespace corveladm::commands
