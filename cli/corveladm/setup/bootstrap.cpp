/*
 * Runs genesis in one pass from declared host resources to a surviving control plane. The group
 * builders only describe zones, files and services; run_bootstrap applies them, then looks the
 * founder zones up again to get their uuids. Those uuids and the founder endpoint feed every later
 * step: saving credentials, registration, the answers import, DNS and the pivot. Credentials are
 * read from the founder's logs before the pivot, because the pivot retires that zone. The
 * hand-over then works on whichever endpoint and zone survived.
 */
#include "corveladm/setup/bootstrap.hpp"

#include <tuple>

#include <unistd.h>

#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-tls/anchors.hpp"
#include "corveladm/session/duzazadov.hpp"
#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/admin_bearer.hpp"
#include "corveladm/setup/base_spec.hpp"
#include "corveladm/setup/certificate_wait.hpp"
#include "corveladm/setup/corveld_zone.hpp"
#include "corveladm/setup/dns01.hpp"
#include "corveladm/setup/dns_serving.hpp"
#include "corveladm/setup/dnsedge.hpp"
#include "corveladm/setup/fdb_genesis.hpp"
#include "corveladm/setup/fdb_genesis_resource.hpp"
#include "corveladm/setup/founder_cn.hpp"
#include "corveladm/setup/founder_pivot.hpp"
#include "corveladm/setup/gz_identity.hpp"
#include "corveladm/setup/gz_vnic.hpp"
#include "corveladm/setup/handoff.hpp"
#include "corveladm/setup/identity_urls.hpp"
#include "corveladm/setup/in_cluster_channel.hpp"
#include "corveladm/setup/operator_config.hpp"
#include "corveladm/setup/pivot_addresses.hpp"
#include "corveladm/setup/register_genesis.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "corveld-store/infra/endpoints.hpp"
#include "corveld-store/infra/first_boot.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/standard_groups.hpp"
#include "host-resources/resources/zone.hpp"
#include "host-resources/setup.hpp"

namespace corveladm::setup {
namespace {

namespace hr = host_resources::resources;
using host_resources::setup::Outcome;
using host_resources::setup::Setup;

// The two zone aliases name the declared zones and are also the keys that find_founders looks up
// after apply, so both uses must stay the same string.
constexpr std::string_view FDB_ZONE = "corvel-fdb0";
constexpr std::string_view CORVELD_ZONE = "corvel-corveld";
constexpr std::string_view PLATFORM = "corvel-platform";
constexpr std::string_view AGENT = "corvelagent";
constexpr std::string_view METRICS_AGENT = "vivevozavo";
// Read twice: from the founder before the pivot, and again from the surviving zone if the first
// read found no password.
constexpr std::string_view DUZAZADOV_BOOTSTRAP_LOG = "/data/state/duzazadov/server.out";
constexpr std::string_view AGENT_ENV = "/opt/corvel/corvelagent/etc/agent.env";
constexpr std::string_view AGENT_ANCHORS = "/opt/corvel/corvelagent/etc/dc-anchors.pem";
constexpr std::string_view AGENT_SMF = "/opt/corvel/corvelagent/smf";

constexpr std::string_view PIVOT_FAILED =
    "D6 founder pivot failed — genesis is NOT complete (fdb-cluster-scaling.md D6: a bootstrap "
    "that cannot rearrange its own store must not hand over the system; fix the cause and re-run "
    "`setup bootstrap`)";

// Plain HTTP on the plan's address, so the founder can be reached before any certificate exists.
std::string founder_endpoint(const Plan& plan) {
  return fmt::format("http://{}:{}", plan.corveld_ip, store::CORVELD_PLAIN_PORT);
}

/// The live host, shared by every resource of the run, and the readers over it.
struct Hosts {
  // Member order matters: members are initialised in the order they are declared, and `setup` is
  // built from `real`, so `real` has to stay above it.
  corvel::HostGate gate;
  std::shared_ptr<hr::RealHost> real;
  LiveSetupHost setup;

  explicit Hosts(corvel::HostGate gate)
      : gate(gate), real(std::make_shared<hr::RealHost>(gate)), setup(real) {}
};

// Adds the image, then the database zone, then the database genesis, then the corveld zone. The
// payload for corveld carries the database address, so the plan's fdb_ip must be the same in both
// zones.
hr::group::ResourceGroup platform_group(const BootstrapInputs& in, const Hosts& hosts,
                                        const IdentityUrls& urls) {
  const auto& plan = in.plan;
  hr::group::ResourceGroup platform{std::string(PLATFORM)};
  platform.add(hr::ImageResource(std::string(PLATFORM), in.platform, hosts.real));

  auto fdb = base_spec(plan, store::InfraZoneKind::Fdb, std::string(FDB_ZONE), in.platform,
                       plan.fdb_ip, plan.fdb_memory_gb, plan.fdb_disk_gb);
  // The cluster secret reaches the database zone through its first-boot metadata, so this has to
  // be set before the payload is rendered below.
  fdb.customer_metadata =
      store::fdb_genesis_first_boot_metadata(plan.fdb_ip, plan.fdb_cluster_secret, plan.fdb_ip);
  hr::zone::ZoneResource fdb_zone(std::string(FDB_ZONE), store::infra_zone_payload(fdb),
                                  hosts.real);
  // The gate is a field of the resource and must be set before the resource is moved into the
  // group.
  fdb_zone.data_format_gate = fdb_data_format_gate(in.platform);
  platform.add(std::move(fdb_zone));
  platform.add(FdbGenesisResource(std::string(FDB_ZONE), std::make_shared<LiveFdbGenesisHost>(
                                                             hosts.real, hosts.gate, hosts.setup)));

  // Kept as a separate value rather than passed straight to the resource, because the host name
  // still has to be written into it.
  auto corveld_payload = store::infra_zone_payload(
      corveld_zone_spec(plan, in.platform, std::string(CORVELD_ZONE), plan.corveld_ip, plan.fdb_ip,
                        plan.corveld_admin_ip, nullptr, urls));
  set_founder_hostname(corveld_payload, plan);
  // Unlike the database zone, this one is declared with a health probe.
  platform.add(hr::zone::ZoneResource(std::string(CORVELD_ZONE), std::move(corveld_payload),
                                      hosts.real, corveld_health_probe()));
  return platform;
}

// Declares the agent's bundle, environment file and service, with an extra trust file when the
// ACME setup uses staging. Without a DNS block, acme_staging gets a null pointer.
hr::group::ResourceGroup agent_group(const BootstrapInputs& in, const Hosts& hosts,
                                     const corvel::channel::AgentEntry& entry) {
  hr::group::ResourceGroup agent{std::string(AGENT)};
  hr::BundleResource bundle(std::string(AGENT), entry, hosts.real);
  bundle.service_marks = hosts.real;
  agent.add(std::move(bundle));
  std::vector<std::pair<std::string, std::string>> env{
      {"CORVELAGENT_ENDPOINT", founder_endpoint(in.plan)}};
  // The anchors file is added before the environment file that points to it. The variable must
  // join `env` before install is called, or the agent would not be told about the file.
  if (acme_staging(in.dns ? &*in.dns : nullptr)) {
    agent.add(
        hr::FileResource(Path(AGENT_ANCHORS), std::string(acme_staging_roots()), 0644, hosts.real));
    env.emplace_back(corvel::tls::DC_ANCHORS_VARIABLE, AGENT_ANCHORS);
  }
  agent.add(hr::EnvFileResource::install(hosts.real, Path(AGENT_ENV), env, 0644));
  // The last argument lists two names, which format to bundle:corvelagent and
  // env:/opt/corvel/corvelagent/etc/agent.env. They need to change together with the bundle name
  // and the AGENT_ENV path.
  agent.add(hr::SmfResource(hosts.real, std::string(AGENT), Path(AGENT_SMF),
                            {fmt::format("bundle:{}", AGENT), fmt::format("env:{}", AGENT_ENV)}));
  return agent;
}

/// What genesis wants of the host. Nothing here changes it.
Result<Setup> genesis_setup(const BootstrapInputs& in, const Hosts& hosts) {
  const auto& plan = in.plan;
  const DnsGenesis* dns = in.dns ? &*in.dns : nullptr;
  Setup setup;

  // The host network is added ahead of the platform. Both groups take the same `net`, so the live
  // VNIC and its boot-time setup cannot differ in address or prefix.
  if (plan.host_private) {
    const hr::group::HostNetworkSpec net{.stub = plan.host_private->etherstub,
                                         .vnic = plan.host_private->gz_vnic,
                                         .address = plan.host_private->gz_address,
                                         .prefix_len = plan.host_private->gz_prefix};
    setup.root.add(hr::group::network_group(hosts.real, net));
    setup.root.add(gz_vnic_boot_group(hosts.real, net));
  }

  // The URLs go into the corveld payload, so they are worked out before the platform group is
  // built.
  const auto urls = TRY(identity_urls(plan, dns));
  auto platform = platform_group(in, hosts, urls);

  // These checks return before run_bootstrap applies or previews anything, so a rejected plan
  // leaves the host as it was, and a dry run reports the same errors.
  if (plan.with_dorvad && plan.dorvad_ips.empty()) return fail("--with-dorvad needs --dorvad-ip");
  if (plan.with_clickhouse && !plan.clickhouse_ip)
    return fail("--with-clickhouse needs --clickhouse-ip");
  TRY(check_acme_staging_roots(dns, acme_staging_roots()));
  setup.root.add(std::move(platform));

  // A channel without this agent gives a notice and genesis goes on; the metrics agent below is
  // left out without a notice.
  if (const auto agent = in.agents.find(std::string(AGENT)); agent != in.agents.end()) {
    setup.root.add(agent_group(in, hosts, agent->second));
  } else {
    print_raw("corvelagent not in channel; CNs won't have an agent\n");
  }
  if (const auto metrics = in.agents.find(std::string(METRICS_AGENT)); metrics != in.agents.end())
    setup.root.add(hr::group::agent_group(hosts.real, std::string(METRICS_AGENT), metrics->second,
                                          std::nullopt));
  // The external network's NIC tag is wanted only when the answers carry a DNS block.
  if (dns)
    setup.root.add(hr::PhysNicTagResource(dns->external_network, dns->external_uplink,
                                          dns->external_mtu, hosts.real));
  return setup;
}

/// The one-time root password, kept before anything could lose it.
Result<> preserve_root_credential(const SetupHost& host, const Uuid& corveld,
                                  const std::string& endpoint) {
  // The password is taken from the founder's bootstrap log on each run, so a rerun also fails here
  // if the log no longer yields it.
  const auto password = harvest_password(host, corveld, CORVELD_BOOTSTRAP_LOG);
  if (!password)
    return fail("the one-time root password was not available from corveld's bootstrap log");
  return write_root_password_handoff(Path(ROOT_PASSWORD_HANDOFF), CORVELD_HANDOFF_LABEL, endpoint,
                                     *password);
}

/// The approved answers become the cluster intent, on a founder that knows this host.
Result<> import_answers(const BootstrapInputs& in, const Hosts& hosts, const Uuid& corveld,
                        const std::string& endpoint) {
  // The bearer is resolved once and serves both the client here and the intent import at the end.
  const auto bearer = TRY(resolve_admin_bearer(hosts.setup, endpoint, corveld, output_stream())
                              .context("resolve the admin bearer for the answers import"));
  const auto client = TRY(bearer_client(endpoint, bearer));
  // The provider is stored first and corveld restarted after it. Without a provider there is no
  // restart.
  if (in.dns01) {
    TRY(configure_dns01_provider(client, *in.dns01));
    TRY(restart_founder_corveld(hosts.setup, *hosts.real, corveld));
  }
  const auto server = host_server_uuid(hosts.setup);
  if (!server) return fail("read this host's server UUID (sysinfo) for the answers import");
  // The import must find this host enrolled, so approval comes first. The server UUID is what ties
  // the enrolment to this machine.
  TRY(ensure_founder_cn_approved(client, *server)
          .context("enroll the founder CN before the answers import"));
  // Dereferences the handoff without a test; run_bootstrap calls this function only when there is
  // one.
  return import_or_verify_intent(endpoint, bearer, *in.handoff);
}

// Both conditions count: an ACME block that is present but disabled is treated like no ACME at
// all.
bool acme_enabled(const DnsGenesis& dns) {
  return dns.dns.acme && dns.dns.acme->enabled;
}

/// The data center's own DNS edge serving before the pivot, this host resolving through it, and
/// the first wildcard certificate. The edge reads its records from the founder and, when there
/// is one, from the successor that the pivot is about to make.
Result<> bring_up_dns(const BootstrapInputs& in, const Hosts& hosts, const DnsGenesis& dns,
                      const std::string& endpoint, const std::optional<PivotAddresses>& successor) {
  // The two lists run in parallel: entry 0 is the founder, and entry 1, if present, is the planned
  // successor. Anything pushed to one needs its partner in the other.
  std::vector<std::string> endpoints{endpoint};
  std::vector<std::string> addresses{in.plan.corveld_ip};
  if (successor) {
    // The successor's URL is built with the domain only under ACME, so the edge is given the form
    // of URL that matches the certificate setup.
    const store::EndpointPlan urls{.domain = acme_enabled(dns) ? std::optional(dns.dns.domain)
                                                               : std::nullopt};
    endpoints.push_back(urls.corveld_instance_url("corvel-corveld1", successor->corveld));
    addresses.push_back(successor->corveld.to_string());
  }
  const auto dnsedge =
      TRY(provision_dnsedge(hosts.setup, in.plan, dns, in.platform, endpoint, endpoints, addresses)
              .context("bring up the answers-requested dnsedge before the pivot"));
  println("  corvel-dnsedge0 ({}) is serving", dnsedge);
  // Serving is qualified before this host's resolver is switched to the edge and before the
  // certificate wait. A failure here therefore leaves the resolver alone.
  TRY(qualify_dns_serving(dns, in.force_skip_dns_preflight));
  heal_gz_resolver(*hosts.real, dns, in.plan.resolver, output_stream(), error_stream());
  // The wait's result is the result of the whole step: without the force flag, a missing
  // certificate stops genesis before the pivot.
  return await_first_certificate(endpoint, dns, in.force_skip_cert_gate);
}

/// Where the cluster's release channel comes from, for the converges to follow. The
/// stored session may be refused by a successor that never saw it; the handoff file's root
/// credential then signs in afresh.
Result<> record_channel_upstream(const Hosts& hosts, const std::string& endpoint,
                                 const Uuid& corveld, const Plan& plan) {
  // Messages from the first attempt go to a stream nobody prints, because a refusal here is
  // expected and has a fallback.
  std::ostringstream quiet;
  auto bearer = resolve_admin_bearer(hosts.setup, endpoint, corveld, quiet);
  if (!bearer) {
    // Only the user name and password are taken from the handoff file; the sign-in goes to the
    // endpoint passed in, whatever endpoint the file records.
    const auto credential = TRY(read_root_password_handoff(Path(ROOT_PASSWORD_HANDOFF)));
    bearer =
        TRY(exchange_password(endpoint, credential.username, credential.password)).access_token;
  }
  const auto client = TRY(bearer_client(endpoint, *bearer));
  return ensure_channel_upstream_config(client, plan.channel_url);
}

// An unhealthy service ends the report early with a diagnostic hint, so no issuer or credential
// lines are printed for a login that would not work.
void report_sso(const DnsGenesis* dns, const SetupHost& host, const std::string& endpoint,
                const Uuid& zone, const std::string& issuer, std::optional<Secret> password,
                const std::optional<std::string>& handoff) {
  if (!duzazadov_healthy(endpoint_host(endpoint), dns)) {
    println(
        "  sso            NOT RUNNING (password login still works); diagnose with: zlogin {} svcs "
        "-xv site/corvel-duzazadov",
        zone);
    return;
  }
  println("  sso issuer     {}", issuer);
  // The zone here is the surviving one. After a pivot this reads a different log from the one
  // preserve_sso_credential tried.
  if (!password) password = harvest_password(host, zone, DUZAZADOV_BOOTSTRAP_LOG);
  // The terminal check is passed along so the lines can depend on whether standard output is a
  // terminal or is being redirected.
  for (const auto& line : sso_credential_lines(password, handoff, ::isatty(STDOUT_FILENO), zone))
    println("{}", line);
}

/// The founder zones that apply left, as the registration and the pivot take them.
struct Founders {
  // The corveld uuid is held apart from the list because most later steps need just that zone,
  // while the list goes to registration and the pivot.
  Uuid corveld;
  std::vector<GenesisZone> zones;
  std::string endpoint;
};

// A missing corveld zone is an error, since nothing later can work without it. A missing database
// zone is simply left out of the list.
Result<Founders> find_founders(const BootstrapInputs& in, const Hosts& hosts) {
  const auto& plan = in.plan;
  const auto corveld = TRY(hosts.real->zone_lookup(CORVELD_ZONE));
  if (!corveld) return fail("the founder zone {} was not found after apply", CORVELD_ZONE);
  Founders founders{.corveld = *corveld, .endpoint = founder_endpoint(plan)};
  // With both zones present the list holds the database first and corveld second, each with the
  // image uuid and stamp of this run's channel entry.
  for (const auto& [alias, ip, kind] :
       {std::tuple{FDB_ZONE, plan.fdb_ip, store::InfraZoneKind::Fdb},
        std::tuple{CORVELD_ZONE, plan.corveld_ip, store::InfraZoneKind::Corveld}}) {
    if (const auto found = TRY(hosts.real->zone_lookup(alias)))
      founders.zones.push_back({.alias = std::string(alias),
                                .control_ip = ip,
                                .image_stamp = in.platform.stamp,
                                .kind = kind,
                                .zone = *found,
                                .image = in.platform.uuid});
  }
  return founders;
}

/// The identity service's one-time root password, kept for root beside corveld's.
struct SsoCredential {
  // An empty `handoff` means the password is not on disk, either because none was found or because
  // writing it failed.
  std::string issuer;
  std::optional<Secret> password;
  std::optional<std::string> handoff;
};

Result<SsoCredential> preserve_sso_credential(const BootstrapInputs& in, const Hosts& hosts,
                                              const Uuid& corveld) {
  const auto urls = TRY(identity_urls(in.plan, in.dns ? &*in.dns : nullptr));
  SsoCredential sso{.issuer = fmt::format("{}/realms/{}", urls.issuer_base(), system_realm_id()),
                    .password = harvest_password(hosts.setup, corveld, DUZAZADOV_BOOTSTRAP_LOG)};
  // Unlike corveld's root password, a missing SSO password is not an error; report_sso looks for
  // it once more at the end.
  if (!sso.password) return sso;
  // A failed write is only a warning. The password stays in the result, so the final report can
  // still use it.
  if (auto kept = write_root_password_handoff(Path(SSO_ROOT_PASSWORD_HANDOFF), SSO_HANDOFF_LABEL,
                                              sso.issuer, *sso.password)) {
    sso.handoff = std::string(SSO_ROOT_PASSWORD_HANDOFF);
  } else {
    println("WARNING: could not preserve the sso root credential: {}", kept.error().joined());
  }
  return sso;
}

/// What the operator is left with, on the surviving control plane.
void hand_over(const BootstrapInputs& in, const Hosts& hosts, const std::string& survivor,
               const Uuid& survivor_zone, const SsoCredential& sso) {
  // By now the control plane is standing, so failures in this function become warnings that tell
  // the operator what to do by hand, and the bootstrap still succeeds.
  if (auto repointed = repoint_root_password_handoff(Path(ROOT_PASSWORD_HANDOFF), survivor);
      !repointed) {
    println(
        "WARNING: could not point {} at the surviving control plane ({}); set its endpoint= line "
        "to {}",
        ROOT_PASSWORD_HANDOFF, repointed.error().joined(), survivor);
  }
  println("  bootstrap root credential preserved at {}", ROOT_PASSWORD_HANDOFF);
  println("  surviving control plane: {}", survivor);

  // With an image directory there is no upstream to record: converge publishes that directory's
  // channel itself.
  if (!in.plan.image_dir) {
    if (auto recorded = record_channel_upstream(hosts, survivor, survivor_zone, in.plan); !recorded)
      println(
          "WARNING: could not record channel.upstream_url ({}); run `corveladm config set "
          "channel.upstream_url {}` before converge",
          recorded.error().joined(), in.plan.channel_url);
  }
  report_sso(in.dns ? &*in.dns : nullptr, hosts.setup, survivor, survivor_zone, sso.issuer,
             sso.password, sso.handoff);
}

}  // namespace

// A comma in fdb_ip marks a list of peers. One address with single_node off gives true; two
// addresses joined by a comma give false, as does any single-node plan.
bool founder_pivot_runs(const Plan& plan) {
  return plan.fdb_ip.find(',') == std::string::npos && !plan.single_node;
}

// The name is cut at the first dot, so "console.dc1.example" gives "console". A name without a dot
// is kept whole, because substr accepts npos as the length.
std::optional<std::string> founder_hostname(const Plan& plan) {
  if (!plan.console_name || !plan.single_node || Ipv4Addr::parse(*plan.console_name))
    return std::nullopt;
  const auto& name = *plan.console_name;
  return name.substr(0, name.find('.'));
}

// When no host name applies, the payload is left untouched, with no empty "hostname" added.
void set_founder_hostname(corvel::record::Value& payload, const Plan& plan) {
  if (auto hostname = founder_hostname(plan)) payload.set("hostname", std::move(*hostname));
}

// Each TRY returns at the first error, so a failed step leaves the effects of the earlier ones in
// place for the next run to pick up.
Result<> run_bootstrap(const BootstrapInputs& in) {
  const auto& plan = in.plan;
  const DnsGenesis* dns = in.dns ? &*in.dns : nullptr;
  const Hosts hosts(TRY(open_host()));
  const auto setup = TRY(genesis_setup(in, hosts));

  // Returns ahead of apply and of every control-plane call. The planning above it has already run,
  // so plan errors still surface.
  if (in.dry_run) {
    host_resources::change::print_changes(TRY(setup.plan_changes(false)));
    print_raw("  (the D6 founder pivot is not simulated; it always runs on apply)\n");
    return {};
  }
  if (TRY(setup.apply(in.assume_yes, corvel::cli::prompt_key_confirmation)) == Outcome::Declined)
    return aborted();
  const auto founders = TRY(find_founders(in, hosts));
  // Comes first after apply, so that a failure in any later step cannot cost the operator the
  // one-time password.
  TRY(preserve_root_credential(hosts.setup, founders.corveld, founders.endpoint)
          .context("preserve the bootstrap root credential before the founder pivot"));
  configure_corveladm_step(hosts.setup, founders.endpoint, founders.corveld, output_stream());

  const bool pivots = founder_pivot_runs(plan);
  // A copy, because the pivot still needs the full founder list. When the pivot runs, two founders
  // shrink to the database zone alone here.
  auto registered = founders.zones;
  // The founder corveld is about to be retired; its successor registers itself.
  if (pivots)
    std::erase_if(registered,
                  [](const auto& zone) { return zone.kind == store::InfraZoneKind::Corveld; });
  register_genesis_zones_step(hosts.setup, founders.endpoint, founders.corveld, registered,
                              plan.control_nic_tag, output_stream());

  if (in.handoff) TRY(import_answers(in, hosts, founders.corveld, founders.endpoint));
  std::optional<PivotAddresses> addresses;
  // Planned before DNS comes up, because the edge is given the successor's address in advance. The
  // same value then goes to the pivot, so both agree on it.
  if (pivots) addresses = TRY(plan_pivot_addresses(plan, dns));
  if (dns) TRY(bring_up_dns(in, hosts, *dns, founders.endpoint, addresses));
  // Must stay ahead of the pivot, while the founder zone and its log still exist.
  const auto sso = TRY(preserve_sso_credential(in, hosts, founders.corveld));

  // Starts as the founder and is replaced only by a successful pivot, so the hand-over below needs
  // no separate case for skipped pivots.
  Survivor survivor{.endpoint = founders.endpoint, .zone = founders.corveld};
  if (pivots) {
    // The founder's full zone list is passed, including the corveld zone that was held back from
    // registration.
    survivor = TRY(founder_pivot(hosts.setup, plan, founders.corveld, founders.zones, in.platform,
                                 in.handoff, addresses, dns, in.resume_pivot, *hosts.real)
                       .context(std::string(PIVOT_FAILED)));
    if (dns) {
      // The earlier qualification covered the founder's control plane; DNS has to be proved again
      // now that a successor has taken over. TLS is checked against the successor only under ACME.
      TRY(qualify_dns_serving(*dns, in.force_skip_dns_preflight)
              .context("requalify DNS serving after the founder pivot"));
      if (acme_enabled(*dns))
        TRY(verify_corveld_tls(survivor.endpoint, *dns, in.force_skip_cert_gate));
    }
  } else {
    // Two conditions lead here, and single_node is tested first, so a single-node plan that also
    // lists several peers gets the single-node message.
    print_raw(
        plan.single_node
            ? "founder pivot skipped: single-node datacenter (the founders are the survivors)\n"
            : "founder pivot skipped: this run created no fdb zone (adopted cluster)\n");
  }
  hand_over(in, hosts, survivor.endpoint, survivor.zone, sso);
  return {};
}

}  // namespace corveladm::setup
