/*
 * Merges command-line options, the profile file and what the host reports into one Plan. As a rule
 * an option beats the profile's key, and the key beats a detected or built-in value. Flag values
 * and addresses are checked first, then the host is queried, sizes and members are settled, and
 * the poc or production branch fills in the networks. Placement comes last because it works from
 * the finished addresses. The first failure ends the run and no plan is returned.
 */
#include "corveladm/setup/plan.hpp"

#include "corvel-base/text.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/setup/placement.hpp"
#include "corveladm/setup/plan_addresses.hpp"
#include "corveladm/setup/profile.hpp"
#include "corveladm/setup/value_checks.hpp"

namespace corveladm::setup {
namespace {

constexpr std::string_view DEFAULT_NETMASK = "255.255.255.0";

/// The option, else the profile's key.
template <class T>
std::optional<T> first(const std::optional<T>& option, const std::optional<T>& key) {
  // Only presence is tested, not the value: an option holding 0 still beats a key holding 8.
  return option ? option : key;
}

// The fallback is an ordinary argument and is evaluated even when it is not needed. Gateway and
// resolver detection stand under their own `if` instead, so they query the host only when both
// sources are silent.
template <class T>
T first(const std::optional<T>& option, const std::optional<T>& key, T fallback) {
  return first(option, key).value_or(std::move(fallback));
}

/// Who the object store's members are, before placement.
struct Members {
  // Filled only when `count` is empty; if both are empty, no members were named.
  std::vector<std::string> addresses;
  /// Count mode: how many placement is to allocate.
  std::optional<uint64_t> count;
};

// Both options come before both keys, so `--dorvad-nodes 3` overrides a list of addresses in the
// profile. Within one source, addresses win over a count. Members are returned even when
// `with_dorvad` is false, which lets finalize_dorvad_placement refuse the contradiction.
Members members(const SetupOpts& opts, const SetupConfig& config, bool with_dorvad,
                std::string_view profile) {
  if (!opts.dorvad_ips.empty()) return {.addresses = opts.dorvad_ips};
  if (opts.dorvad_nodes) return {.count = opts.dorvad_nodes};
  if (config.dorvad_ips) return {.addresses = *config.dorvad_ips};
  if (config.dorvad_nodes) return {.count = config.dorvad_nodes};
  if (with_dorvad && profile == "poc") return {.addresses = {std::string(POC_DORVAD)}};
  return {};
}

// Within one source a full URL beats a channel name, but the source decides first: `--channel`
// wins over a `channel_url` in the profile.
std::string channel_url(const SetupOpts& opts, const SetupConfig& config) {
  if (opts.channel_url) return *opts.channel_url;
  if (opts.channel) return release::channel_name_to_url(*opts.channel);
  if (config.channel_url) return *config.channel_url;
  if (config.channel) return release::channel_name_to_url(*config.channel);
  return release::setup_default_channel_url();
}

/// The flags' values, checked as the profile's are.
Result<> check_flag_values(const SetupOpts& opts) {
  // Skips an absent option and otherwise hands the check the flag's name along with the value. TRY
  // at each call stops at the first bad flag.
  const auto each = [](std::string_view flag, const std::optional<std::string>& value,
                       Result<> (*check)(std::string_view, std::string_view)) -> Result<> {
    return value ? check(flag, *value) : Result<>();
  };
  TRY(each("--netmask", opts.netmask, check_netmask));
  // The pairs hold pointers into `opts`, so the options are not copied into the list.
  for (const auto& [flag, value] : {std::pair{"--gateway", &opts.gateway},
                                    {"--resolver", &opts.resolver},
                                    {"--corveld-ip", &opts.corveld_ip},
                                    {"--corveld-admin-ip", &opts.corveld_admin_ip},
                                    {"--clickhouse-ip", &opts.clickhouse_ip},
                                    {"booter ip", &opts.booter_ip}})
    TRY(each(flag, *value, check_ipv4));
  // This value may name several peers separated by commas, so it has its own check and not the
  // single-address one.
  TRY(each("--fdb-ip", opts.fdb_ip, check_fdb_peers));
  for (const auto& address : opts.dorvad_ips) TRY(check_ipv4("--dorvad-ip", address));
  TRY(each("--nic-tag", opts.nic_tag, check_nic_tag));
  TRY(each("--controller-nic-tag", opts.controller_nic_tag, check_nic_tag));
  TRY(each("--channel", opts.channel, check_channel_name));
  for (const auto& [flag, value] : {std::pair{"--fdb-memory", &opts.fdb_memory_gb},
                                    {"--fdb-disk", &opts.fdb_disk_gb},
                                    {"--corveld-memory", &opts.corveld_memory_gb},
                                    {"--corveld-disk", &opts.corveld_disk_gb},
                                    {"--clickhouse-memory", &opts.clickhouse_memory_gb},
                                    {"--clickhouse-disk", &opts.clickhouse_disk_gb},
                                    {"dorvad memory", &opts.dorvad_memory_gb},
                                    {"dorvad disk", &opts.dorvad_disk_gb}})
    if (*value) TRY(check_gib(flag, **value));
  return {};
}

// Builds the control network on an etherstub, either in the operator's host-private range or at
// the fixed poc addresses. The netmask and gateway options describe the admin network here,
// whereas in assemble_production they describe the control network.
Result<> assemble_poc(Plan& plan, const SetupOpts& opts, const SetupConfig& config,
                      const std::optional<Cidr>& host_private,
                      const std::optional<std::string>& fdb_ip, const SetupHost& host) {
  EtherstubNet net;
  if (host_private) {
    // The global zone takes the address after the network address, and in a /32 that would already
    // lie outside the range.
    if (host_private->prefix == 32) {
      return fail("host-private admin cidr {} has no hosts", host_private->to_string());
    }
    net.gz_address = Ipv4Addr{uint32_t(host_private->network().bits()) + 1}.to_string();
    net.gz_prefix = host_private->prefix;
    plan.control_netmask = dotted_netmask(host_private->prefix);
    plan.single_node = true;
  } else {
    net.gz_address = POC_GZ;
    // Must agree with DEFAULT_NETMASK below, which states the same length in dotted form.
    net.gz_prefix = 24;
    plan.control_netmask = DEFAULT_NETMASK;
  }
  // The tag has to be copied before `net` is moved into the plan on the next line.
  plan.control_nic_tag = net.etherstub;
  plan.host_private = std::move(net);

  plan.admin_nic_tag = first(opts.nic_tag, config.nic_tag, std::string("admin"));
  plan.corveld_admin_ip = first(opts.corveld_admin_ip, config.corveld_admin_ip);
  plan.admin_netmask = first(opts.netmask, config.netmask, std::string(DEFAULT_NETMASK));
  plan.admin_gateway = first(opts.gateway, config.gateway);
  if (!plan.admin_gateway) plan.admin_gateway = detect_gateway(host);

  // `fdb_ip` already combines the option, the key and the discovered peers, so the fixed address
  // applies only when all three are missing.
  plan.fdb_ip = fdb_ip.value_or(std::string(POC_FDB));
  // In a host-private network the address must come in as an option; the profile's key is not
  // consulted.
  if (host_private) {
    if (!opts.corveld_ip) return fail("single-node setup needs the allocated corveld address");
    plan.corveld_ip = *opts.corveld_ip;
  } else {
    plan.corveld_ip = POC_CORVELD;
  }
  plan.booter_ip = first(opts.booter_ip, config.booter_ip);
  // The fixed address is filled in only for an enabled booter, but an address given explicitly
  // stays in the plan either way. Its presence therefore does not show that the booter is enabled.
  // The ClickHouse address below follows the same rule.
  if (!plan.booter_ip && plan.with_booter) plan.booter_ip = std::string(POC_BOOTER);
  plan.clickhouse_ip = first(opts.clickhouse_ip, config.clickhouse_ip);
  if (!plan.clickhouse_ip && plan.with_clickhouse) plan.clickhouse_ip = std::string(POC_CLICKHOUSE);
  plan.console_name = opts.console_name;
  return {};
}

// Has no fixed addresses to fall back on: a missing control NIC tag, FoundationDB address or
// corveld address is refused, while missing booter and ClickHouse addresses simply stay empty.
Result<> assemble_production(Plan& plan, const SetupOpts& opts, const SetupConfig& config,
                             const std::optional<std::string>& controller_nic_tag,
                             const std::optional<std::string>& fdb_ip, const SetupHost& host) {
  if (!controller_nic_tag) {
    return fail(
        "production profile needs --controller-nic-tag <vlan> (the private control network)");
  }
  plan.control_nic_tag = *controller_nic_tag;
  plan.control_netmask = first(opts.netmask, config.netmask, std::string(DEFAULT_NETMASK));
  plan.control_gateway = first(opts.gateway, config.gateway);
  if (!plan.control_gateway) plan.control_gateway = detect_gateway(host);
  // The netmask option has been used for the control network above, so the admin side gets the
  // default.
  plan.admin_netmask = DEFAULT_NETMASK;

  if (!fdb_ip) {
    return fail(
        "production profile needs --fdb-ip on the control network, or a running corvel-fdb0 zone "
        "to discover it from");
  }
  plan.fdb_ip = *fdb_ip;
  const auto corveld_ip = first(opts.corveld_ip, config.corveld_ip);
  if (!corveld_ip) return fail("production profile needs --corveld-ip on the control network");
  plan.corveld_ip = *corveld_ip;
  plan.booter_ip = first(opts.booter_ip, config.booter_ip);
  plan.clickhouse_ip = first(opts.clickhouse_ip, config.clickhouse_ip);
  return {};
}

}  // namespace

std::string dotted_netmask(uint8_t prefix) {
  // The cap at 32 keeps the shift count from going negative, and 0 is handled apart because a
  // shift by 32 is undefined. Prefix 26 shifts by 6 and gives 255.255.255.192.
  return Ipv4Addr{prefix == 0 ? 0 : ~uint32_t(0) << (32 - std::min<uint8_t>(prefix, 32))}
      .to_string();
}

Result<Cidr> parse_ipv4_cidr(std::string_view text) {
  const auto cidr = TRY(Cidr::parse(text));
  // IPv6 has to stop here, because the netmask and global zone address are later computed in 32
  // bits.
  if (!cidr.address.is_v4()) return fail("not an IPv4 network");
  return cidr;
}

// Takes the options by value because it moves strings out of them near the end.
Result<Plan> resolve_plan(SetupOpts opts, const SetupHost& host) {
  std::optional<Path> profile_path;
  if (opts.config) profile_path = Path(*opts.config);
  // Without a file the configuration is empty, so each lookup falls through to its default.
  const auto config = profile_path ? TRY(read_setup_config(*profile_path)) : SetupConfig{};
  TRY(check_flag_values(opts));

  Plan plan;
  if (opts.infra_range) {
    plan.infra_range = TRY(parse_ipv4_range(*opts.infra_range, "admin.infra_range"));
  }
  std::optional<Cidr> host_private;
  if (opts.host_private_cidr) {
    host_private =
        TRY(parse_ipv4_cidr(*opts.host_private_cidr)
                .context("parsing host-private admin cidr `{}`", *opts.host_private_cidr));
  }

  // Either source can switch these on, but a flag that is not given cannot switch off what the
  // profile enables.
  plan.with_dorvad = opts.with_dorvad || config.with_dorvad.value_or(false);
  plan.with_booter = opts.with_booter || config.with_booter.value_or(false);
  plan.insecure_issuer = opts.insecure_issuer || config.insecure_issuer.value_or(false);

  // Resolved before the profile because its presence picks the default: a tag with no named
  // profile means production. A profile named explicitly wins even when a tag is set.
  const auto controller_nic_tag = first(opts.controller_nic_tag, config.controller_nic_tag);
  const auto profile =
      first(opts.profile, config.profile, std::string(controller_nic_tag ? "production" : "poc"));

  // The negative flag wins if both are given. With neither, the profile's key decides, and failing
  // that ClickHouse is on for poc only.
  if (opts.no_clickhouse) {
    plan.with_clickhouse = false;
  } else if (opts.with_clickhouse) {
    plan.with_clickhouse = true;
  } else {
    plan.with_clickhouse = config.with_clickhouse.value_or(profile == "poc");
  }
  // Before the host is read: a refused address leaves no call behind. An unknown profile is
  // refused after discovery, as it always was.
  if (profile == "poc" || profile == "production") {
    TRY(check_plan_addresses(opts, config, profile_path,
                             {.poc = profile == "poc",
                              .host_private = host_private,
                              .with_clickhouse = plan.with_clickhouse,
                              .with_booter = plan.with_booter,
                              .with_dorvad = plan.with_dorvad}));
  }

  auto discovered = TRY(discover_fdb_cluster(host));
  plan.fdb_cluster_secret = choose_fdb_secret(opts.fdb_secret, std::move(discovered.secret));
  auto fdb_ip = first(opts.fdb_ip, config.fdb_ip);
  // This may stay empty when discovery finds no peers; poc then uses its fixed address and
  // production refuses.
  if (!fdb_ip) fdb_ip = std::move(discovered.peers);

  plan.channel_url = channel_url(opts, config);
  plan.resolver = first(opts.resolver, config.resolver);
  if (!plan.resolver) plan.resolver = detect_resolver(host);

  const auto host_memory = host_memory_default(host);
  plan.fdb_memory_gb = first(opts.fdb_memory_gb, config.fdb_memory_gb, host_memory);
  plan.fdb_disk_gb = first(opts.fdb_disk_gb, config.fdb_disk_gb, uint64_t(20));
  plan.corveld_memory_gb = first(opts.corveld_memory_gb, config.corveld_memory_gb, uint64_t(4));
  plan.corveld_disk_gb = first(opts.corveld_disk_gb, config.corveld_disk_gb, uint64_t(20));
  plan.clickhouse_memory_gb =
      first(opts.clickhouse_memory_gb, config.clickhouse_memory_gb, uint64_t(8));
  plan.clickhouse_disk_gb = first(opts.clickhouse_disk_gb, config.clickhouse_disk_gb, uint64_t(40));
  // These two sizes come from the options or the defaults; no profile key is read for them.
  plan.dorvad_memory_gb = opts.dorvad_memory_gb.value_or(4);
  plan.dorvad_disk_gb = opts.dorvad_disk_gb.value_or(100);

  auto [addresses, count] = members(opts, config, plan.with_dorvad, profile);
  const auto replication = first(opts.replication, config.replication);
  if (!count && !addresses.empty()) {
    // Three addresses with no requested factor give 3; two addresses with a requested factor of 2
    // are refused here.
    plan.replication = TRY(replication_for(replication, addresses.size()));
  } else {
    // Without addresses the factor is 1 for now; placement decides it for a node count.
    plan.replication = 1;
  }
  plan.dorvad_ips = std::move(addresses);

  // In count mode the address list is still empty, so the count has to stand in for its size. In
  // production 1 passes and 3 is refused, before the credential calls below.
  const auto member_count = count.value_or(plan.dorvad_ips.size());
  if (profile == "production" && plan.with_dorvad && member_count > 1) {
    return fail(
        "production multi-node Dorvad is not supported by `setup apply`; use `corveladm storage "
        "deploy plan --file <plan.toml>` followed by `corveladm storage deploy apply --file "
        "<plan.toml>`");
  }

  plan.dorvad_secrets = TRY(dorvad_credentials(host));
  plan.duzazadov_admin_client_secret = TRY(identity_admin_client_secret(host));

  if (profile == "poc") {
    TRY(assemble_poc(plan, opts, config, host_private, fdb_ip, host));
  } else if (profile == "production") {
    TRY(assemble_production(plan, opts, config, controller_nic_tag, fdb_ip, host));
  } else {
    return fail("unknown setup profile `{}` (expected `poc` or `production`)", profile);
  }
  // From here on these fields of `opts` are moved from, so anything that reads them must come
  // earlier.
  plan.dorva_cluster_name = std::move(opts.dorva_cluster_name);
  plan.image_dir = std::move(opts.image_dir);

  // Must follow the assemble step: it derives the network from the plan's FoundationDB address and
  // control netmask if no zone shows one, and keeps new nodes off addresses set there. For a node
  // count it also replaces the provisional factor of 1.
  TRY(finalize_dorvad_placement(plan, count, replication, plan.with_dorvad, host));
  return plan;
}

}  // namespace corveladm::setup
