#include "corveladm/setup/plan_addresses.hpp"

#include <string>
#include <vector>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corveladm/setup/placement.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {
namespace {

using corvel::config::host_address_fault;
using corvel::config::resolver_fault;

/// An address, and what a refusal calls it: the flag, the profile's key, or the built-in use.
struct Named {
  std::string label;
  Ipv4Addr address;
  bool from_profile = false;
};

/// The network of `address` under a prefix, as a refusal names it.
Cidr network_of(Ipv4Addr address, uint8_t prefix) {
  return Cidr{Cidr{address, prefix}.network(), prefix};
}

class AddressCheck {
 public:
  AddressCheck(const SetupOpts& opts, const SetupConfig& config, const std::optional<Path>& profile)
      : opts_(opts), config_(config), profile_(profile) {}

  Result<> run(const AddressFrame& frame) {
    if (auto resolver = given(opts_.resolver, "--resolver", config_.resolver, "resolver")) {
      if (auto fault = resolver_fault(resolver->address)) {
        return refuse(*resolver, "{} {} {}; no zone can send its name queries there",
                      resolver->label, resolver->address, *fault);
      }
    }
    return frame.poc ? check_poc(frame) : check_production(frame);
  }

 private:
  /// The option, else the profile's key; nothing when neither gives IPv4 text.
  std::optional<Named> given(const std::optional<std::string>& option, std::string_view flag,
                             const std::optional<std::string>& key, std::string_view name) const {
    if (option) return named(*option, flag, false);
    if (key) return named(*key, name, true);
    return std::nullopt;
  }

  static std::optional<Named> named(std::string_view text, std::string_view label,
                                    bool from_profile) {
    auto address = Ipv4Addr::parse(text);
    if (!address) return std::nullopt;
    return Named{std::string(label), *address, from_profile};
  }

  static Named built_in(std::string_view text, std::string_view label) {
    return {std::string(label), *Ipv4Addr::parse(text)};
  }

  template <class... Args>
  Error refuse(const Named& subject, fmt::format_string<Args...> format, Args&&... args) const {
    Error error = fail(format, std::forward<Args>(args)...);
    if (subject.from_profile && profile_)
      return error.context(fmt::format("profile {}", *profile_));
    return error;
  }

  /// The control-plane zones' addresses that are given or built in; the database's only when it
  /// is one address, not the peers of a running cluster.
  std::vector<Named> zone_addresses(const AddressFrame& frame) const {
    std::vector<Named> zones;
    const auto add = [&](std::optional<Named> address) {
      if (address) zones.push_back(std::move(*address));
    };
    // The built-in addresses stand only on the built-in network; an answers plan allocates each.
    const bool built_ins = frame.poc && !frame.host_private;
    const bool fdb_given = opts_.fdb_ip || config_.fdb_ip;
    auto fdb = given(opts_.fdb_ip, "--fdb-ip", config_.fdb_ip, "fdb_ip");
    if (!fdb_given && built_ins) fdb = built_in(POC_FDB, "the database's built-in address");
    add(std::move(fdb));
    if (!frame.poc || frame.host_private) {
      add(given(opts_.corveld_ip, "--corveld-ip", config_.corveld_ip, "corveld_ip"));
    } else {
      // Without a host-private cidr corveld always takes its built-in address.
      zones.push_back(built_in(POC_CORVELD, "corveld's built-in address"));
    }
    auto clickhouse =
        given(opts_.clickhouse_ip, "--clickhouse-ip", config_.clickhouse_ip, "clickhouse_ip");
    if (!clickhouse && built_ins && frame.with_clickhouse) {
      clickhouse = built_in(POC_CLICKHOUSE, "ClickHouse's built-in address");
    }
    add(std::move(clickhouse));
    auto booter = given(opts_.booter_ip, "booter ip", config_.booter_ip, "booter_ip");
    if (!booter && built_ins && frame.with_booter) {
      booter = built_in(POC_BOOTER, "the booter's built-in address");
    }
    add(std::move(booter));
    return zones;
  }

  /// The object store's addresses may lie on a network of their own; they are only held apart
  /// from the others. A poc store that is given neither addresses nor a count takes its built-in
  /// one, on any control network.
  std::vector<Named> dorvad_addresses(const AddressFrame& frame) const {
    std::vector<Named> members;
    for (const auto& text : opts_.dorvad_ips) {
      if (auto address = named(text, "--dorvad-ip", false)) members.push_back(*address);
    }
    if (!opts_.dorvad_ips.empty() || opts_.dorvad_nodes) return members;
    if (config_.dorvad_ips) {
      for (const auto& text : *config_.dorvad_ips) {
        if (auto address = named(text, "dorvad_ips", true)) members.push_back(*address);
      }
    } else if (!config_.dorvad_nodes && frame.poc && frame.with_dorvad) {
      members.push_back(built_in(POC_DORVAD, "the object store's built-in address"));
    }
    return members;
  }

  Result<> check_on(const Cidr& network, std::string_view what, const std::vector<Named>& all) {
    for (const auto& address : all) {
      if (auto fault = host_address_fault(network, address.address)) {
        return refuse(address, "{} {} {}, the {}", address.label, address.address, *fault, what);
      }
    }
    return {};
  }

  /// No two zones, nor a zone and the global zone or the gateway, share an address.
  Result<> check_apart(const std::vector<Named>& all) {
    for (size_t later = 1; later < all.size(); ++later) {
      for (size_t earlier = 0; earlier < later; ++earlier) {
        if (all[earlier].address != all[later].address) continue;
        // The refusal leads with the profile's key where the other is a flag's or built in.
        const bool earlier_leads = all[earlier].from_profile && !all[later].from_profile;
        const Named& lead = earlier_leads ? all[earlier] : all[later];
        const Named& other = earlier_leads ? all[later] : all[earlier];
        return refuse(lead.from_profile ? lead : other,
                      "{} {} is also {}; each needs an address of its own", lead.label,
                      lead.address, other.label);
      }
    }
    return {};
  }

  /// A mask that leaves a network with room for a NIC's address beside others.
  Result<std::optional<uint8_t>> netmask() {
    auto mask = given(opts_.netmask, "--netmask", config_.netmask, "netmask");
    if (!mask) return std::nullopt;
    const uint8_t prefix = TRY(prefix_of(mask->address));
    if (prefix == 0 || prefix == 32) {
      return refuse(*mask, "{} {} leaves no network to address: a netmask has 1 to 31 ones",
                    mask->label, mask->address);
    }
    return prefix;
  }

  /// The gateway, refused where no machine could have its address, as a resolver's is: it is
  /// applied even where the network it lies on is leased and unknown here.
  Result<std::optional<Named>> given_gateway() const {
    auto gateway = given(opts_.gateway, "--gateway", config_.gateway, "gateway");
    if (!gateway) return std::nullopt;
    if (auto fault = resolver_fault(gateway->address)) {
      return refuse(*gateway, "{} {} {}; no zone can route through it", gateway->label,
                    gateway->address, *fault);
    }
    return gateway;
  }

  /// The gateway lies on the network, is an address a machine can have, and is nobody else's.
  Result<> check_gateway(const Cidr& network, std::string_view what, std::vector<Named> all) {
    auto gateway = TRY(given_gateway());
    if (!gateway) return {};
    TRY(check_on(network, what, {*gateway}));
    all.push_back(*gateway);
    return check_apart(all);
  }

  Result<> check_poc(const AddressFrame& frame) {
    const Cidr control = frame.host_private ? network_of(*frame.host_private->address.v4(),
                                                         frame.host_private->prefix)
                                            : *Cidr::parse(POC_NETWORK);
    // A network of one address has no hosts, as plan resolution says later.
    if (control.prefix == 32) return {};
    std::vector<Named> all{{"the global zone's address on the control network",
                            Ipv4Addr{control.network().v4()->bits + 1}}};
    auto zones = zone_addresses(frame);
    TRY(check_on(control, "control network", zones));
    all.insert(all.end(), zones.begin(), zones.end());
    auto members = dorvad_addresses(frame);
    all.insert(all.end(), members.begin(), members.end());
    TRY(check_apart(all));

    // corveld's admin NIC, on a network of the site's.
    const auto prefix = TRY(netmask()).value_or(24);
    auto admin = given(opts_.corveld_admin_ip, "--corveld-admin-ip", config_.corveld_admin_ip,
                       "corveld_admin_ip");
    if (!admin) {
      // The admin NIC leases its address, and the gateway is still applied to it.
      TRY(given_gateway());
      return {};
    }
    const Cidr lan = network_of(admin->address, prefix);
    TRY(check_on(lan, "admin network", {*admin}));
    return check_gateway(lan, "admin network", {*admin});
  }

  Result<> check_production(const AddressFrame& frame) {
    const auto prefix = TRY(netmask()).value_or(24);
    auto zones = zone_addresses(frame);
    auto members = dorvad_addresses(frame);
    std::vector<Named> all = zones;
    all.insert(all.end(), members.begin(), members.end());
    TRY(check_apart(all));
    if (zones.empty()) return {};

    // The control network is the one of corveld's address, else of the first given.
    auto corveld = given(opts_.corveld_ip, "--corveld-ip", config_.corveld_ip, "corveld_ip");
    const Cidr control = network_of(corveld ? corveld->address : zones.front().address, prefix);
    TRY(check_on(control, "control network", zones));
    return check_gateway(control, "control network", all);
  }

  const SetupOpts& opts_;
  const SetupConfig& config_;
  const std::optional<Path>& profile_;
};

}  // namespace

Result<> check_plan_addresses(const SetupOpts& opts, const SetupConfig& config,
                              const std::optional<Path>& profile, const AddressFrame& frame) {
  return AddressCheck(opts, config, profile).run(frame);
}

}  // namespace corveladm::setup
