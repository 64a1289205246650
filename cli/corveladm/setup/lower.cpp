#include "corveladm/setup/lower.hpp"

#include <algorithm>

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {
namespace {

using corvel::config::NetworkPlan;

struct ControlPlaneAddresses {
  std::optional<std::string> fdb_ip, corveld_ip, clickhouse_ip, booter_ip;
  std::vector<std::string> dorvad_ips;
};

Result<ControlPlaneAddresses> allocated(const corvel::config::Plan& plan,
                                        const SetupOpts& incoming) {
  if (incoming.fdb_ip || incoming.corveld_ip) {
    return fail(
        "answers with admin.infra_range own the control-plane allocations; remove "
        "--fdb-ip/--corveld-ip");
  }
  if (!plan.control_plane) return fail("the approved plan has no control-plane derivation");

  const auto& allocations = plan.control_plane->genesis_allocations;
  auto address_of = [&](std::string_view alias) -> Result<std::string> {
    const auto found =
        std::ranges::find(allocations, alias, &corvel::config::InfraAllocation::alias);
    if (found == allocations.end()) {
      return fail("the approved plan has no genesis allocation for {}", alias);
    }
    return found->address;
  };

  ControlPlaneAddresses addresses;
  addresses.fdb_ip = TRY(address_of("corvel-fdb0"));
  addresses.corveld_ip = TRY(address_of("corvel-corveld"));
  if (plan.dorva) addresses.dorvad_ips = {TRY(address_of("corvel-dorvad0"))};
  if (plan.booter) addresses.booter_ip = TRY(address_of("corvel-booter0"));
  if (plan.clickhouse) addresses.clickhouse_ip = TRY(address_of("corvel-clickhouse"));
  return addresses;
}

Result<ControlPlaneAddresses> legacy(const corvel::config::Plan& plan, const SetupOpts& incoming) {
  ControlPlaneAddresses addresses;
  if (!incoming.fdb_ip) {
    return fail(
        "answers-driven apply needs admin.infra_range or --fdb-ip on the control network. Pass "
        "--dry-run to preview without it.");
  }
  if (!incoming.corveld_ip) {
    return fail(
        "answers-driven apply needs admin.infra_range or --corveld-ip on the control network. "
        "Pass --dry-run to preview without it.");
  }
  addresses.fdb_ip = incoming.fdb_ip;
  addresses.corveld_ip = incoming.corveld_ip;
  if (plan.clickhouse) {
    if (!incoming.clickhouse_ip) {
      return fail("answers-driven ClickHouse needs admin.infra_range or --clickhouse-ip");
    }
    addresses.clickhouse_ip = incoming.clickhouse_ip;
  }
  return addresses;
}

/// Refuses an address that reads as IPv4 and lies outside the control network.
Result<> check_inside(const Cidr& network, const std::string& cidr_text, std::string_view flag,
                      const std::optional<std::string>& address) {
  if (!address) return {};
  const auto ip = Ipv4Addr::parse(*address);
  if (ip && !network.contains(*ip)) {
    return fail("{} {} is not inside the declared control network {}", flag, *address, cidr_text);
  }
  return {};
}

std::optional<uint64_t> gib_of_mib(uint64_t mib) {
  return mib / 1024 + (mib % 1024 != 0);
}

Dns01Kind kind_of(corvel::config::DnsProviderKind kind) {
  switch (kind) {
    case corvel::config::DnsProviderKind::GandiLivedns:
      return Dns01Kind::GandiLivedns;
    case corvel::config::DnsProviderKind::Cloudflare:
      return Dns01Kind::Cloudflare;
    case corvel::config::DnsProviderKind::Unknown:
      break;
  }
  return Dns01Kind::Unknown;
}

}  // namespace

Result<SetupOpts> lower_to_opts(const corvel::config::Plan& plan, SetupOpts incoming) {
  if (plan.networks.empty()) {
    return fail(
        "the answers document resolved no network to place the control plane on (declare an "
        "`admin` network with a cidr)");
  }
  const auto admin = plan.networks.find("admin");
  const auto& [control_name, control] =
      admin != plan.networks.end() ? *admin : *plan.networks.begin();

  auto addresses =
      control.infra_range ? TRY(allocated(plan, incoming)) : TRY(legacy(plan, incoming));

  std::optional<std::string> control_mask;
  if (control.cidr) {
    const auto network = TRY(
        parse_ipv4_cidr(*control.cidr).context("parsing control-network cidr `{}`", *control.cidr));
    control_mask = dotted_netmask(network.prefix);
    TRY(check_inside(network, *control.cidr, "--fdb-ip", addresses.fdb_ip));
    TRY(check_inside(network, *control.cidr, "--corveld-ip", addresses.corveld_ip));
    TRY(check_inside(network, *control.cidr, "--clickhouse-ip", addresses.clickhouse_ip));
  }

  SetupOpts opts;
  opts.fdb_ip = std::move(addresses.fdb_ip);
  opts.corveld_ip = std::move(addresses.corveld_ip);
  opts.dorvad_ips = std::move(addresses.dorvad_ips);
  opts.booter_ip = std::move(addresses.booter_ip);
  opts.clickhouse_ip = std::move(addresses.clickhouse_ip);
  opts.with_clickhouse = plan.clickhouse.has_value();
  opts.no_clickhouse = !plan.clickhouse.has_value();
  opts.with_dorvad = plan.dorva.has_value();
  opts.with_booter = plan.booter.has_value();

  if (control.host_private) {
    opts.profile = "poc";
    if (plan.lan) {
      opts.netmask = plan.lan->netmask();
      opts.gateway = plan.lan->gateway;
      opts.corveld_admin_ip = plan.lan->host;
    }
    opts.host_private_cidr = control.cidr;
  } else {
    opts.profile = "production";
    opts.controller_nic_tag = control_name;
    opts.netmask = control_mask;
    opts.gateway = control.gateway;
  }
  if (control.infra_range) opts.infra_range = *control.infra_range;
  if (!plan.resolvers.empty()) opts.resolver = plan.resolvers.front();
  opts.console_name = plan.console_name;
  if (plan.dorva && !trim(plan.dorva->cluster_name).empty()) {
    opts.dorva_cluster_name = plan.dorva->cluster_name;
  }
  if (plan.dns && plan.dns->provider) {
    const auto& provider = *plan.dns->provider;
    opts.dns01_provider = Dns01Provider{.zone = provider.zone,
                                        .challenge_fqdn = provider.challenge_fqdn,
                                        .credential = provider.credential,
                                        .kind = kind_of(provider.kind)};
  }
  if (const auto& sizes = plan.zone_sizes) {
    opts.fdb_memory_gb = gib_of_mib(sizes->fdb.memory_mib);
    opts.corveld_memory_gb = gib_of_mib(sizes->corveld.memory_mib);
    opts.clickhouse_memory_gb = gib_of_mib(sizes->clickhouse.memory_mib);
    opts.dorvad_memory_gb = gib_of_mib(sizes->dorvad.memory_mib);
    opts.fdb_disk_gb = sizes->fdb.quota_gib;
    opts.corveld_disk_gb = sizes->corveld.quota_gib;
    opts.clickhouse_disk_gb = sizes->clickhouse.quota_gib;
    opts.dorvad_disk_gb = sizes->dorvad.quota_gib;
  }

  opts.channel_url = std::move(incoming.channel_url);
  opts.channel = std::move(incoming.channel);
  opts.image_dir = std::move(incoming.image_dir);
  opts.insecure_issuer = incoming.insecure_issuer;
  opts.dry_run = incoming.dry_run;
  opts.yes = incoming.yes;
  opts.force_skip_dns_preflight = incoming.force_skip_dns_preflight;
  opts.force_skip_cert_gate = incoming.force_skip_cert_gate;
  return opts;
}

}  // namespace corveladm::setup
