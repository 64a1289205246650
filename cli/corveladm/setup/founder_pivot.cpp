/*
 * Replaces the founder database and control plane zones with successors, then retires the
 * founders. Requests go to the founder until the successors exist; after that they go to the
 * successor, once it has passed its health and store checks. The agent and the operator's
 * configuration move over next, and the founders are torn down only after the agent's handoff has
 * been awaited. Addresses, URLs and the admin bearer are settled at the start and passed to each
 * step, and the order of the steps is what keeps a working control plane at hand.
 */
#include "corveladm/setup/founder_pivot.hpp"

#include <algorithm>
#include <ostream>

#include "corveladm/session/session.hpp"
#include "corveladm/setup/admin_bearer.hpp"
#include "corveladm/setup/corveld_zone.hpp"
#include "corveladm/setup/gz_identity.hpp"
#include "corveladm/setup/identity_urls.hpp"
#include "corveladm/setup/pivot_steps.hpp"
#include "corveladm/setup/repoint_agent.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "corveld-store/infra/endpoints.hpp"
#include "corveld-store/infra/first_boot.hpp"

namespace corveladm::setup {
namespace {

/// The services of corvel-corveld1 that load a certificate once it is installed.
constexpr std::string_view RESTART_WITH_CERTIFICATE[] = {"svc:/site/corvel-corveld:default",
                                                         "svc:/site/corvel-duzazadov:default"};

/// The data center's DNS domain when it has ACME certificates; corveld is then reached by name.
std::optional<std::string> secure_domain(const DnsGenesis* dns) {
  // Settings without ACME, or with it disabled, count as no domain. That single answer later
  // decides both whether the successor gets certificates and whether the agent and the
  // configuration are pointed at names.
  if (dns && dns->dns.acme && dns->dns.acme->enabled) return dns->dns.domain;
  return std::nullopt;
}

/// Where the pivot stands and what it talks to, decided once before anything changes.
struct Pivot {
  PivotAddresses addresses;
  std::string founder_url;
  std::string successor_url;
  store::EndpointPlan endpoints;

  // Addresses this one instance, not the shared service; it is used for the certificate fetch and
  // for the agent's endpoint.
  std::string successor_instance_url() const {
    return endpoints.corveld_instance_url(CORVELD_SUCCESSOR_ALIAS, addresses.corveld);
  }
};

/// Grows FoundationDB onto corvel-fdb1 and provisions corvel-corveld1 through the founder; the
/// successor's zone uuid.
Result<Uuid> grow_and_provision(const PivotRun& run, const Pivot& pivot, const Plan& plan,
                                const corvel::channel::ImageEntry& platform,
                                const DnsGenesis* dns) {
  // Without DNS settings the list is empty. Only the grow below uses it, so a database zone that
  // already exists keeps the resolvers it has.
  const auto resolvers =
      dns ? dnsedge_first_resolvers(dns->admin_address, plan.resolver) : std::vector<std::string>();
  if (TRY(run.host.zone_lookup(FDB_SUCCESSOR_ALIAS))) {
    // An earlier run's grow was accepted and made the zone: it is proved, not grown again.
    TRY(pivot_verify_replacement_fdb(run, pivot.founder_url));
    run.out << "  corvel-fdb1 already exists and the two-member cluster is healthy\n";
  } else {
    TRY(pivot_grow(run, pivot.founder_url, resolvers, pivot.addresses.fdb));
  }
  run.out << "  corvel-fdb1 is an Active member\n";

  // Joins the founder's address and the successor's as "founder,successor", so corvel-corveld1 is
  // given both database members while the founder one is still in service.
  const auto peers = fmt::format("{},{}", plan.fdb_ip, pivot.addresses.fdb);
  const auto urls = TRY(identity_urls(plan, dns));
  auto spec =
      corveld_zone_spec(plan, platform, std::string(CORVELD_SUCCESSOR_ALIAS),
                        pivot.addresses.corveld.to_string(), peers, std::nullopt, dns, urls);

  // The zone spec must be built first, because the token is minted for the zone UUID that the spec
  // carries. Without a secure domain no token is minted and the metadata stays as the spec made
  // it.
  if (const auto& domain = pivot.endpoints.domain) {
    auto issued =
        TRY(mint_successor_bootstrap_token(run, pivot.founder_url, *domain, spec.zone_uuid));
    // The old metadata is moved into the call and replaced by its result, so nothing may read it
    // in between. The founder is listed first among the fetch URLs, followed by the successor's
    // own instance.
    spec.customer_metadata = store::with_certs_first_boot(
        std::move(spec.customer_metadata),
        {.token = Secret(std::move(issued.token)),
         .fetch_urls = {pivot.founder_url, pivot.successor_instance_url()},
         .zone = *domain,
         .anchors = acme_staging(dns) ? std::string(acme_staging_roots()) : "",
         .restart_fmris = {std::begin(RESTART_WITH_CERTIFICATE),
                           std::end(RESTART_WITH_CERTIFICATE)}});
  }

  run.out << fmt::format("  provisioning corvel-corveld1 @ {} through the control plane\n",
                         pivot.addresses.corveld);
  // The UUID comes from the spec, not from the control plane's reply, so the caller can wait on
  // exactly the zone that was asked for.
  TRY(pivot_provision_corveld(run, spec, pivot.founder_url, platform.stamp));
  return spec.zone_uuid;
}

/// A resumed pivot finds both successors there already; neither is made again.
Result<Uuid> reuse_successors(const PivotRun& run, const Pivot& pivot) {
  // The database is proved again even on a resume, because a zone that exists says nothing about
  // whether its member joined the cluster.
  TRY(pivot_verify_replacement_fdb(run, pivot.founder_url));
  run.out << "  corvel-fdb1 already exists and the two-member cluster is healthy\n"
             "  corvel-fdb1 is an Active member\n";
  // Looked up afresh, since the caller's resume flag was decided earlier and the zone may have
  // gone since. Its UUID is also needed for the health wait.
  const auto found = TRY(run.host.zone_lookup(CORVELD_SUCCESSOR_ALIAS));
  if (!found) return fail("replacement corveld disappeared during pivot recovery");
  run.out << fmt::format("  reusing existing corvel-corveld1 {}\n", *found);
  return *found;
}

/// Stages the agent's endpoint, re-points the operator's configuration and restarts the agent.
Result<> move_clients_over(const PivotRun& run, const Pivot& pivot) {
  // The agent's environment is written before the restart, which is what makes the agent start
  // against the new endpoint. Failing to write it stops the pivot, while failing to re-point the
  // operator's configuration only prints a warning.
  const auto& domain = pivot.endpoints.domain;
  const auto& corveld1 = pivot.addresses.corveld;
  const auto agent =
      gz_endpoint(domain, pivot.endpoints.corveld_instance_host(CORVELD_SUCCESSOR_ALIAS, corveld1),
                  pivot.successor_instance_url(), corveld1, pivot.successor_url, run.out);
  const auto cli = pivot.endpoints.corveld_service_url(corveld1);
  // Only informs the operator: the configuration is still given the service URL when the name does
  // not resolve. Without a domain there is no name to test.
  if (domain && !gz_resolves(fmt::format("corveld.{}", *domain), corveld1))
    run.out << fmt::format(
        "NOTE: this GZ does not resolve {} yet; corveladm on this headnode uses corveld's local "
        "socket until it does (fix the GZ resolver, dnsedge0 first)\n",
        cli);

  TRY(repoint_agent_env(Path(AGENT_ENV), agent, run.out));
  if (auto repointed = repoint_admin_config(cli, run.out); !repointed)
    run.out << fmt::format("WARNING: could not re-point corveladm config: {}\n",
                           repointed.error().joined());
  run.out << fmt::format("  restarting corvelagent onto {}\n", agent);
  return restart_agent([&](bool enable) { return set_agent_enabled(run.host, enable, run.out); });
}

}  // namespace

// A failed step returns at once and undoes nothing, so the steps already done remain for a later
// run to find on the host.
Result<Survivor> founder_pivot(const SetupHost& host, const Plan& plan, const Uuid& founder_corveld,
                               const std::vector<GenesisZone>& zones,
                               const corvel::channel::ImageEntry& platform,
                               const std::optional<AnswersHandoff>& handoff,
                               const std::optional<PivotAddresses>& addresses,
                               const DnsGenesis* dns, bool resume,
                               const host_resources::resources::Quarn& quarn, Clock& clock,
                               std::ostream& out) {
  const auto founder_url = fmt::format("http://{}:8080", plan.corveld_ip);
  // The iterator points into the caller's zones and is used again at the final decommission, so
  // the vector must stay unchanged until then.
  const auto founder_fdb = std::ranges::find(zones, store::InfraZoneKind::Fdb, &GenesisZone::kind);
  if (founder_fdb == zones.end()) {
    out << "founder pivot skipped: this run created no fdb zone (adopted cluster)\n";
    return Survivor{.endpoint = founder_url, .zone = founder_corveld};
  }

  // Addresses supplied by the caller win; planning happens only when there are none, and a failure
  // to plan stops the run before any zone is made.
  const auto planned = addresses ? *addresses : TRY(plan_pivot_addresses(plan, nullptr));
  const Pivot pivot{.addresses = planned,
                    .founder_url = founder_url,
                    .successor_url = store::plaintext_url(planned.corveld),
                    .endpoints = {.domain = secure_domain(dns)}};
  out << fmt::format("\n== D6 founder pivot: grow fdb1@{} + corveld1@{}, retire the founder ==\n",
                     planned.fdb, planned.corveld);

  // The bearer is obtained through the founder while it still runs, and the same one is presented
  // to the successor later. PivotRun carries it with the host, clock and output to every step.
  const PivotRun run{.host = host,
                     .bearer = TRY(resolve_admin_bearer(host, founder_url, founder_corveld, out)),
                     .clock = clock,
                     .out = out};
  Uuid successor;
  // Both branches end with the successor's zone UUID; from here a resumed run and a first run
  // follow the same path.
  if (resume) {
    successor = TRY(reuse_successors(run, pivot));
  } else {
    successor = TRY(grow_and_provision(run, pivot, plan, platform, dns));
  }

  // From here on the founder is never asked again: the successor's own operation retires it.
  out << "  waiting for corvel-corveld1 /v1/health\n";
  TRY(quarn.zone_wait_ready(successor, corveld_health_probe())
          .context("corvel-corveld1 did not pass its health gate"));
  out << "  waiting for corvel-corveld1 to serve store-backed reads\n";
  // A second gate after the health probe: the founder must not be retired for a successor that
  // answers health checks but cannot yet read from the store.
  TRY(pivot_await_store_ready(run, pivot.successor_url));
  out << "  corvel-corveld1 is healthy and serving from the store\n";

  TRY(move_clients_over(run, pivot));
  // Both clocks are read only after the agent's restart has returned, so the handoff wait starts
  // from the restart and not from the long health waits before it.
  const auto restarted_at = clock.now();
  const auto restarted = clock.monotonic();
  const auto server = host_server_uuid(host);
  // The handoff has to be matched to this server, so an unknown UUID is an error here. Both
  // founders are still in place at this point.
  if (!server) return fail("read founder CN server UUID for agent handoff");
  TRY(await_pivot_agent_handoff(run, restarted, restarted_at, pivot.successor_url, *server));

  out << fmt::format("  retiring founder corveld {} through the control plane\n", founder_corveld);
  // The founder corveld goes before the founder database, and both requests are sent to the
  // successor. This order leads to the FounderRetired state if the run stops between the two.
  TRY(pivot_teardown_founder_corveld(run, pivot.successor_url, founder_corveld, plan, platform));
  TRY(pivot_decommission(run, pivot.successor_url, *founder_fdb));

  // Asked of the successor after both founders are retired, so it shows that the intent is held by
  // what remains. Runs without a handoff have no intent to compare.
  if (handoff) {
    const auto client = TRY(bearer_client(pivot.successor_url, run.bearer));
    TRY(verify_committed_intent(client, pivot.successor_url, *handoff)
            .context("the committed cluster intent did not survive the founder pivot"));
  }
  out << "== founder pivot complete: fdb and corveld both proved grow & shrink ==\n";
  return Survivor{.endpoint = pivot.successor_url, .zone = successor};
}

}  // namespace corveladm::setup
