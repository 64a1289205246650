/*
 * Turns the LAN section of a datacenter into a `LanPlan`, or reports why it cannot. `LanReader`
 * parses the subnet first and the addresses against it, then compares the results with each other,
 * with the networks' instance ranges and with the admin subnet. Every fault passes through
 * `problem`, which also clears `sound_`, and a plan is returned only if that flag survives.
 */
#include "corvel-config-core/validate/lan.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::config {
namespace {

// Good for one `read` only: `sound_` is never set back to true. It holds references, so both
// constructor arguments must outlive it.
class LanReader {
 public:
  LanReader(const DatacenterDefinition& datacenter, Findings& findings)
      : datacenter_(datacenter), findings_(findings) {}

  std::optional<LanPlan> read(const LanPolicy& lan) {
    // Must come first, because `read_address` measures each address against `subnet_`.
    read_subnet(lan.cidr);
    if (!lan.host) problem("host", "the machine's address is required");
    host_ = read_address("host", lan.host);
    if (!lan.console) problem("console", "the console's address is required");
    console_ = read_address("console", lan.console);
    gateway_ = read_address("gateway", lan.gateway);

    check_distinct();
    check_instance_ranges();
    check_admin_overlap();
    // Past this point `subnet_`, `host_` and `console_` are all set, since leaving one empty
    // always reports a problem. The dereferences below rely on that.
    if (!sound_) return std::nullopt;

    return LanPlan{.prefix_len = subnet_->prefix,
                   .gateway = gateway_.transform(&Ipv4Addr::to_string),
                   .host = host_->to_string(),
                   .console = console_->to_string()};
  }

 private:
  template <class... Args>
  void problem(std::string_view field, fmt::format_string<Args...> message, Args&&... args) {
    sound_ = false;
    findings_.add(codes::LAN_INVALID, datacenter_path() / "lan" / field, message,
                  std::forward<Args>(args)...);
  }

  void read_subnet(const std::optional<std::string>& text) {
    if (!text) return problem("cidr", "the LAN's subnet is required");

    subnet_ = parse_subnet(text);
    if (!subnet_) {
      problem("cidr", "{} is not a subnet in CIDR notation, like 192.168.1.0/24", quote(*text));
    }
  }

  // Absent text gives an empty result without a finding, which keeps the gateway optional; `read`
  // itself reports the required fields.
  std::optional<Ipv4Addr> read_address(std::string_view field,
                                       const std::optional<std::string>& text) {
    auto address = parse_address(text);
    if (text && !address) problem(field, "{} is not an IPv4 address", quote(*text));

    if (address && subnet_ && !is_host_address(*subnet_, *address)) {
      problem(field, "{} is not an address a machine can have on {}", *address, *subnet_);
      // Dropping the address keeps later checks from reporting it a second time.
      return std::nullopt;
    }
    return address;
  }

  void check_distinct() {
    // Two empty optionals compare equal, so `host_` is tested first. The early return for a
    // missing gateway serves the same purpose.
    if (host_ && host_ == console_) {
      problem("console", "{} is the machine's own address; the console needs another", *host_);
    }
    if (!gateway_) return;
    if (host_ == gateway_) problem("host", "{} is the gateway's address", *gateway_);
    if (console_ == gateway_) problem("console", "{} is the gateway's address", *gateway_);
  }

  // A range that is absent or does not parse is skipped here.
  void check_instance_ranges() {
    for (const auto& [name, network] : datacenter_.networks) {
      auto span = parse_range(network.provisionable);
      if (!span) continue;

      for (auto [field, address] : {std::pair("host", host_), std::pair("console", console_)}) {
        if (!address || !span->contains(*address)) continue;
        problem(field, "{} is inside the {} network's instance range, {} to {}", *address, name,
                span->first, span->last);
      }
    }
  }

  void check_admin_overlap() {
    const Network* admin = datacenter_.network(ADMIN_NETWORK);
    auto admin_subnet = admin ? parse_subnet(admin->cidr) : std::nullopt;
    if (subnet_ && admin_subnet && subnet_->overlaps(*admin_subnet)) {
      problem("cidr", "{} overlaps {}, the network private to the machine", *subnet_,
              *admin_subnet);
    }
  }

  const DatacenterDefinition& datacenter_;
  Findings& findings_;
  std::optional<Cidr> subnet_;
  std::optional<Ipv4Addr> host_;
  std::optional<Ipv4Addr> console_;
  std::optional<Ipv4Addr> gateway_;
  bool sound_ = true;
};

}  // namespace

// No LAN section gives an empty result with no finding, so an empty result alone does not mean an
// error.
std::optional<LanPlan> lan_plan(const DatacenterDefinition& datacenter, Findings& findings) {
  if (!datacenter.lan) return std::nullopt;
  return LanReader(datacenter, findings).read(*datacenter.lan);
}

}  // namespace corvel::config
