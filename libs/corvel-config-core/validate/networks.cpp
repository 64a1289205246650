// The declared networks, the rendezvous address, the resolvers and the time servers.

#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"

namespace corvel::config {
namespace {

// Checks the network side of a datacenter definition and adds a finding, with a pointer to the
// field, for what it rejects or doubts. check_definition is the way in: it runs a NetworkCheck on
// each declared network, then compares the networks' subnets with one another, then looks at the
// rendezvous address and the server lists. A NetworkCheck parses the subnet and the ranges once,
// in its constructor, and its checks share the results. Text that does not parse is reported where
// its own field is checked and then drops out of the comparisons, which work on parsed values.
constexpr uint16_t MAX_VLAN = 4094;

/// What an IPv4 link can carry: its header and a fragment of eight bytes, up to the largest
/// datagram. A NIC tag takes 1500 to 9000.
constexpr uint32_t LEAST_MTU = 68;
constexpr uint32_t LARGEST_MTU = 65535;
// Leaving these two bounds gives a finding of its own, apart from the one for an MTU that no IPv4
// link can carry: 1280 is unusual, 60 is out of range.
constexpr uint32_t TAG_MTU_LOW = 1500;
constexpr uint32_t TAG_MTU_HIGH = 9000;

// Ties a range's key to its member, so that one loop can serve all the ranges. The name is both
// the last step of the finding's path and the word used in messages.
struct RangeField {
  std::string_view name;
  std::optional<Range> Network::* member;
};

// The order matters for overlaps: of two ranges that clash, the finding goes to the one listed
// later here. A range left out of this table gets neither its own check nor a comparison with the
// others.
constexpr RangeField RANGE_FIELDS[] = {
    {"infra_range", &Network::infra_range},
    {"cn_range", &Network::cn_range},
    {"join_dhcp_range", &Network::join_dhcp_range},
    {"provisionable", &Network::provisionable},
};

struct NamedRange {
  std::string_view name;
  AddressSpan span;

  std::string to_string() const { return fmt::format("{} range {}", name, span); }
};

/// The ranges that parse and are not reversed; no other takes part in a comparison.
std::vector<NamedRange> sound_ranges(const Network& network) {
  std::vector<NamedRange> ranges;
  for (auto [name, member] : RANGE_FIELDS) {
    // An absent range gives no span either, so it is passed over without a finding; check_range is
    // what reports bad text.
    auto span = parse_range(network.*member);
    if (span && !span->reversed()) ranges.push_back({name, *span});
  }
  return ranges;
}

// Gives nothing both for absent text and for text that does not parse, but adds a finding only for
// the latter. Callers can therefore stop on an empty result without telling the two apart.
std::optional<Ipv4Addr> checked_address(const std::optional<std::string>& text, const Code& code,
                                        const Pointer& path, Findings& findings) {
  auto address = parse_address(text);
  if (text && !address) findings.add(code, path, "{} is not a valid IPv4 address", quote(*text));
  return address;
}

class NetworkCheck {
 public:
  NetworkCheck(const DatacenterDefinition& datacenter, std::string_view name,
               const Network& network, Findings& findings)
      : datacenter_(datacenter),
        network_(network),
        findings_(findings),
        is_admin_(name == ADMIN_NETWORK),
        path_(network_path(name)),
        subnet_(parse_subnet(network.cidr)),
        ranges_(sound_ranges(network)) {}

  // Each check adds its findings and lets the next one run, so a single pass shows all that is
  // wrong with the network. The checks read only what the constructor prepared and do not depend
  // on one another's results.
  void run() {
    check_cidr();
    check_vlan();
    check_mtu();
    check_gateway();
    for (const auto& field : RANGE_FIELDS) check_range(field);
    check_range_overlap();
    for (size_t i = 0; i < network_.reserved.size(); ++i) check_reserved(i);
    check_gateway_is_free();
  }

 private:
  // False when the network has no usable subnet, so a missing or invalid cidr does not make its
  // addresses look misplaced. When it is true, subnet_ holds a value, which is why the messages
  // may dereference it.
  bool is_outside(Ipv4Addr address) const { return subnet_ && !subnet_->contains(address); }

  void check_cidr() {
    if (!network_.cidr) return;

    if (!subnet_) {
      findings_.add(codes::NETWORK_CIDR_INVALID, path_ / "cidr", "{} is not a valid IPv4 CIDR",
                    quote(*network_.cidr));
    } else if (subnet_->address != subnet_->network()) {
      findings_.add(codes::NETWORK_CIDR_HOST_BITS, path_ / "cidr",
                    "{} has host bits set; did you mean {}/{}?", *network_.cidr, subnet_->network(),
                    subnet_->prefix);
    }
  }

  void check_vlan() {
    // An absent VLAN passes both tests, since an empty optional is neither equal to 0 nor greater
    // than a number.
    if (network_.vlan == 0) {
      findings_.add(codes::NETWORK_VLAN_ZERO, path_ / "vlan",
                    "VLAN 0 is not valid; use null (or omit) for untagged");
    } else if (network_.vlan > MAX_VLAN) {
      findings_.add(codes::NETWORK_VLAN_OUT_OF_RANGE, path_ / "vlan",
                    "VLAN {} is out of range (1-4094)", *network_.vlan);
    }
  }

  void check_mtu() {
    if (!network_.mtu) return;
    uint32_t mtu = *network_.mtu;
    // Zero is tested first because it is also below LEAST_MTU and would otherwise get the less
    // helpful range message.
    if (mtu == 0) {
      findings_.add(codes::NETWORK_MTU_ZERO, path_ / "mtu",
                    "MTU 0 is not valid; use null (or omit) for the default");
    } else if (mtu < LEAST_MTU || mtu > LARGEST_MTU) {
      findings_.add(codes::NETWORK_MTU_OUT_OF_RANGE, path_ / "mtu",
                    "MTU {} is out of range: an IPv4 link carries {} to {}", mtu, LEAST_MTU,
                    LARGEST_MTU);
    } else if (mtu < TAG_MTU_LOW || mtu > TAG_MTU_HIGH) {
      findings_.add(codes::NETWORK_MTU_UNUSUAL, path_ / "mtu",
                    "MTU {} is outside {} to {}, the range that a NIC tag takes", mtu, TAG_MTU_LOW,
                    TAG_MTU_HIGH);
    }
  }

  void check_gateway() {
    auto path = path_ / "gateway";
    auto gateway =
        checked_address(network_.gateway, codes::NETWORK_GATEWAY_INVALID, path, findings_);
    // Being outside the subnet and being unusable within it exclude each other, so a gateway gets
    // at most one finding here. Its clash with a range is left to check_gateway_is_free.
    if (gateway && is_outside(*gateway)) {
      findings_.add(codes::NETWORK_GATEWAY_OUTSIDE_CIDR, path, "gateway {} is outside {}", *gateway,
                    *subnet_);
    } else if (auto fault = edge_fault(gateway)) {
      findings_.add(codes::NETWORK_GATEWAY_NOT_HOST, path, "gateway {} {}", *gateway, *fault);
    }
  }

  /// The fault of an address inside the subnet; one outside it is reported as outside.
  std::optional<std::string> edge_fault(std::optional<Ipv4Addr> address) const {
    if (!address || !subnet_ || is_outside(*address)) return std::nullopt;
    return host_address_fault(*subnet_, *address);
  }

  // Works in stages: each end is parsed by itself, so two bad ends give two findings, and the
  // comparisons start only once both make a span. A reversed range still has its ends held against
  // the subnet, but skips the room check, as its size would mean nothing.
  void check_range(const RangeField& field) {
    const auto& range = network_.*field.member;
    if (!range) return;

    auto path = path_ / field.name;
    for (const auto& end : *range)
      checked_address(end, codes::NETWORK_RANGE_INVALID, path, findings_);
    auto span = parse_range(range);
    if (!span) return;

    if (span->reversed()) {
      findings_.add(codes::NETWORK_RANGE_REVERSED, path, "range start {} is after end {}",
                    span->first, span->last);
    } else if (is_admin_ && field.member == &Network::infra_range) {
      check_room_for_genesis(*span, path);
    }

    for (Ipv4Addr end : {span->first, span->last}) {
      if (is_outside(end)) {
        findings_.add(codes::NETWORK_RANGE_OUTSIDE_CIDR, path, "{} is outside {}", end, *subnet_);
      } else if (auto fault = edge_fault(end)) {
        findings_.add(codes::NETWORK_RANGE_NOT_HOST, path,
                      "{} {}, which no machine or service can be given", end, *fault);
      }
    }
  }

  // Counts the addresses that genesis takes from the admin infra_range: one for each enabled
  // service, plus two on a host-private network or four elsewhere, where the founder's pair also
  // needs replacements. With Dorva and DNS enabled on an ordinary network that is 2 + 4 = 6, so a
  // range of five is reported; on a host-private one 2 + 2 = 4 would do.
  void check_room_for_genesis(const AddressSpan& span, const Pointer& path) {
    // Each true condition adds one to the sum.
    unsigned services = datacenter_.wants_dorva() + datacenter_.wants_booter() +
                        datacenter_.wants_clickhouse() + datacenter_.dns.has_value();
    unsigned needed = services + (network_.host_private ? 2 : 4);
    if (span.size() >= needed) return;

    findings_.add(codes::NETWORK_INFRA_RANGE_TOO_SMALL, path,
                  "genesis needs at least {} infrastructure addresses for {} and {} enabled "
                  "bootstrap service(s)",
                  needed,
                  network_.host_private ? "founder FDB/corveld"
                                        : "founder FDB/corveld, their pivot replacements,",
                  services);
  }

  void check_range_overlap() {
    // Visits each pair once, as the inner loop starts just after the outer one. If infra_range is
    // .10 to .30 and provisionable .20 to .40, the single finding is placed on provisionable.
    for (auto earlier = ranges_.begin(); earlier != ranges_.end(); ++earlier) {
      for (auto later = earlier + 1; later != ranges_.end(); ++later) {
        if (!earlier->span.overlaps(later->span)) continue;
        findings_.add(codes::NETWORK_RANGE_OVERLAP, path_ / later->name, "{} overlaps {}", *later,
                      *earlier);
      }
    }
  }

  // An address outside the subnet gets that finding alone. One inside is held against all the
  // sound ranges, so where ranges overlap it may be reported for more than one.
  void check_reserved(size_t index) {
    auto path = path_ / "reserved" / index;
    auto address =
        checked_address(network_.reserved[index], codes::NETWORK_RESERVED_INVALID, path, findings_);
    if (!address) return;

    if (is_outside(*address)) {
      return findings_.add(codes::NETWORK_RESERVED_OUTSIDE_CIDR, path,
                           "reserved address {} is outside {}", *address, *subnet_);
    }
    for (const auto& range : ranges_) {
      if (!range.span.contains(*address)) continue;
      findings_.add(codes::NETWORK_RESERVED_INSIDE_RANGE, path,
                    "reserved address {} is inside the {} and will be skipped during allocation",
                    *address, range);
    }
  }

  void check_gateway_is_free() {
    // Parsed again without a finding, because check_gateway has already reported text that is not
    // an address.
    auto gateway = parse_address(network_.gateway);
    if (!gateway) return;

    for (const auto& range : ranges_) {
      if (!range.span.contains(*gateway)) continue;
      findings_.add(codes::NETWORK_GATEWAY_INSIDE_RANGE, path_ / "gateway",
                    "gateway {} is inside the {}", *gateway, range);
    }
  }

  // The references are borrowed, so the definition and the findings must outlive the check. The
  // members below them are computed once, from the network as it is at construction.
  const DatacenterDefinition& datacenter_;
  const Network& network_;
  Findings& findings_;
  bool is_admin_;
  Pointer path_;
  std::optional<Cidr> subnet_;
  std::vector<NamedRange> ranges_;
};

void check_network_overlap(const DatacenterDefinition& datacenter, Findings& findings) {
  struct NamedSubnet {
    std::string_view name;
    Cidr subnet;
  };
  std::vector<NamedSubnet> subnets;
  for (const auto& [name, network] : datacenter.networks) {
    if (auto subnet = parse_subnet(network.cidr)) subnets.push_back({name, *subnet});
  }

  for (auto earlier = subnets.begin(); earlier != subnets.end(); ++earlier) {
    for (auto later = earlier + 1; later != subnets.end(); ++later) {
      if (!earlier->subnet.overlaps(later->subnet)) continue;
      findings.add(codes::NETWORK_OVERLAP, network_path(later->name) / "cidr",
                   "{} ({}) overlaps {} ({})", later->name, later->subnet, earlier->name,
                   earlier->subnet);
    }
  }
}

// The VIP can only be judged against a declared admin network; without one, just its syntax is
// checked. The gateway and range comparisons do not need the admin cidr, so they still run when
// that is missing or invalid.
void check_rendezvous(const DatacenterDefinition& datacenter, Findings& findings) {
  auto path = datacenter_path() / "rendezvous" / "admin_vip";
  auto vip = checked_address(datacenter.admin_vip(), codes::RENDEZVOUS_VIP_INVALID, path, findings);
  const Network* admin = datacenter.network(ADMIN_NETWORK);
  if (!vip || !admin) return;

  auto subnet = parse_subnet(admin->cidr);
  if (subnet && !subnet->contains(*vip)) {
    findings.add(codes::RENDEZVOUS_VIP_OUTSIDE_ADMIN, path,
                 "admin VIP {} is outside the admin network {}", *vip, *subnet);
  }
  if (subnet && subnet->contains(*vip)) {
    if (auto fault = host_address_fault(*subnet, *vip)) {
      findings.add(codes::RENDEZVOUS_VIP_NOT_HOST, path, "admin VIP {} {}", *vip, *fault);
    }
  }
  // The VIP is known to hold a value here, so an absent or invalid gateway, which parses to
  // nothing, cannot equal it.
  if (parse_address(admin->gateway) == vip) {
    findings.add(codes::RENDEZVOUS_VIP_IS_GATEWAY, path,
                 "admin VIP {} is the admin network's gateway; the control plane cannot float it",
                 *vip);
  }
  for (const auto& range : sound_ranges(*admin)) {
    if (!range.span.contains(*vip)) continue;
    findings.add(codes::NETWORK_VIP_INSIDE_RANGE, path, "admin VIP {} is inside the admin {}", *vip,
                 range);
  }
}

// A resolver has to be an address, while a time server may also be a hostname. The further test
// for unusable resolvers applies to IPv4 addresses; other addresses only have to parse.
void check_servers(const DatacenterDefinition& datacenter, Findings& findings) {
  for (size_t i = 0; i < datacenter.resolvers.size(); ++i) {
    const auto& resolver = datacenter.resolvers[i];
    auto path = datacenter_path() / "resolvers" / i;
    auto address = IpAddr::parse(resolver);
    if (!address) {
      findings.add(codes::DATACENTER_RESOLVER_INVALID, path, "{} is not an IP address",
                   quote(resolver));
    } else if (auto v4 = address->v4()) {
      if (auto fault = resolver_fault(*v4)) {
        findings.add(codes::DATACENTER_RESOLVER_UNUSABLE, path,
                     "resolver {} {}; no machine can send its name queries there", *v4, *fault);
      }
    }
  }

  for (size_t i = 0; i < datacenter.ntp.size(); ++i) {
    const auto& server = datacenter.ntp[i];
    if (IpAddr::parse(server) || is_valid_hostname(server)) continue;
    findings.add(codes::DATACENTER_NTP_INVALID, datacenter_path() / "ntp" / i,
                 "{} is not an IP address or a hostname", quote(server));
  }
}

}  // namespace

void check_definition(const DatacenterDefinition& datacenter, Findings& findings) {
  for (const auto& [name, network] : datacenter.networks) {
    NetworkCheck(datacenter, name, network, findings).run();
  }
  check_network_overlap(datacenter, findings);
  check_rendezvous(datacenter, findings);
  check_servers(datacenter, findings);
}

}  // namespace corvel::config
