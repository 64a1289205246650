/*
 * Points the operator and this host at the control plane that genesis left standing, then triggers
 * and watches its converge. The plan alone decides which control plane that is, so this can run
 * separately from bootstrap. The real run resolves a session, checks the committed intent, updates
 * local settings, and then either records the upstream channel or hands the watch a publisher for
 * the image directory. The dry run stops after naming the endpoint and the steps.
 */
#include "corveladm/setup/converge.hpp"

#include <sstream>
#include <utility>

#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/setup/converge_session.hpp"
#include "corveladm/setup/discovery.hpp"
#include "corveladm/setup/gz_identity.hpp"
#include "corveladm/setup/in_cluster_channel.hpp"
#include "corveladm/setup/pivot_addresses.hpp"
#include "corveladm/setup/repoint_agent.hpp"
#include "corveladm/watch/converge.hpp"
#include "corveld-store/infra/endpoints.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::setup {
namespace {

/// Which control plane is left standing once genesis is over.
enum class Survivor { SingleNode, AdoptedCluster, PostPivot };

// Single-node is tested first and wins even over a list of peers. PostPivot results in exactly the
// cases where founder_pivot_runs returns true, and the two must keep agreeing.
Survivor survivor(const Plan& plan) {
  if (plan.single_node) return Survivor::SingleNode;
  if (plan.fdb_ip.find(',') != std::string::npos) return Survivor::AdoptedCluster;
  return Survivor::PostPivot;
}

std::string_view survivor_label(Survivor kind) {
  switch (kind) {
    case Survivor::SingleNode:
      return "single-node datacenter (no pivot)";
    case Survivor::AdoptedCluster:
      return "adopted running cluster (no pivot)";
    case Survivor::PostPivot:
      return "post-pivot survivor control plane";
  }
  // Every enumerator returns above. A new one needs its own case, since reaching this point is
  // undefined behaviour.
  std::unreachable();
}

// Without a pivot the founder survives at the plan's own address. After one, the successor's
// address is worked out by the same planning call bootstrap used, so nothing has to be stored
// between the two.
Result<Ipv4Addr> survivor_address(const Plan& plan, const DnsGenesis* dns) {
  if (survivor(plan) != Survivor::PostPivot) {
    return Ipv4Addr::parse(plan.corveld_ip)
        .context("corveld ip {} in the plan", corvel::quote(plan.corveld_ip));
  }
  return TRY(plan_pivot_addresses(plan, dns)).corveld;
}

/// The image directory's channel, published from here with the object store's live credentials.
Result<> publish_image_dir_channel(const Plan& plan, const DnsGenesis* dns,
                                   const std::string& endpoint, const SetupHost& host) {
  // A copy, so the live credentials replace the plan's only for this publish and the caller's plan
  // stays unchanged.
  auto publishing = plan;
  // Two outcomes differ here: a failed discovery ends the publish, while a discovery that finds
  // nothing keeps the plan's own secrets.
  if (auto live = TRY(discover_dorvad_secrets(host).context(
          "discover the live dorvad credentials for the channel publish"))) {
    publishing.dorvad_secrets = std::move(*live);
  }
  TRY(publish_in_cluster_channel(
          publishing, [&] { return resolve_converge_session(endpoint); }, dns)
          .context("publish the image-dir channel"));
  return {};
}

}  // namespace

Result<std::string> converge_endpoint(const Plan& plan, const DnsGenesis* dns) {
  // The domain is set only when ACME is enabled; otherwise the URL is built from the address
  // alone.
  store::EndpointPlan endpoints;
  if (dns && dns->dns.acme && dns->dns.acme->enabled) endpoints.domain = dns->dns.domain;
  return endpoints.corveld_service_url(TRY(survivor_address(plan, dns)));
}

// Resolves no session, yet can still fail if the plan yields no usable survivor address.
Result<> converge_dry_run(const Plan& plan, const DnsGenesis* dns) {
  print_raw("\n== converge preview ==\n");
  const auto endpoint = TRY(converge_endpoint(plan, dns));
  println("  {}: converge would talk to {}", survivor_label(survivor(plan)), endpoint);
  println(
      "  converge would run (each step re-entrant, via the control plane): repoint heal, "
      "clickhouse zone + wiring, dnsedge + DNS qualification + certificate re-proof, dorvad + "
      "storage registration, booter + boot policy");
  return {};
}

Result<> run_converge(const Plan& plan, const DnsGenesis* dns, const AnswersHandoff* handoff,
                      const SetupHost& host) {
  const auto endpoint = TRY(converge_endpoint(plan, dns));
  print_raw(fmt::format("\n== converge: trigger + watch via {} ==\n", endpoint));

  // The session holds the local relay, if it started one, until the watch ends.
  const auto session = TRY(resolve_converge_session(endpoint).context(
      "no usable credential for {} — log in first (`corveladm configure --endpoint {}`); if "
      "bootstrap never completed on this deployment, run `corveladm setup bootstrap` first",
      endpoint, endpoint));
  // Checked before any local setting or the channel is touched, so a control plane with a
  // different intent stops the run early.
  if (handoff) TRY(verify_committed_intent(TRY(session.client()), endpoint, *handoff));

  // This host's configuration and resolver follow the control plane; neither stops the converge.
  std::ostringstream repointed;
  // Output is collected and printed before the result is tested, so the operator sees what was
  // done even when the step failed.
  const auto done = repoint_admin_config(endpoint, repointed);
  print_raw(repointed.str());
  if (!done) println("WARNING: could not re-point corveladm config: {}", done.error().joined());
  if (dns) {
    const host_resources::resources::RealHost gz(TRY(corvel::open_host()));
    std::ostringstream out, err;
    heal_gz_resolver(gz, *dns, plan.resolver, out, err);
    print_raw(out.str());
    eprint_raw(err.str());
  }

  const auto client = TRY(session.client());
  if (!plan.image_dir) TRY(ensure_channel_upstream_config(client, plan.channel_url));

  intent::ChannelPublisher publish;
  // Without an image directory the publisher stays empty. The lambda captures by reference, which
  // holds because the watch is called from this same scope.
  if (plan.image_dir)
    publish = [&] { return publish_image_dir_channel(plan, dns, endpoint, host); };
  return intent::watch_converge(client, corvel::system_clock(), 0, publish);
}

}  // namespace corveladm::setup
