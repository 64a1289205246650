// The networks with a map of each, then the LAN, the resolvers and the time servers.

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/preview/page.hpp"

namespace corvel::config::preview {
namespace {

/// A subnet drawn as one row of cells, each standing for an equal share of its addresses.
class AddressMap {
 public:
  // The row has one cell per address up to 64 cells: a subnet of 16 addresses gets 16 cells, and
  // one of 256 gets 64 cells of four addresses each.
  explicit AddressMap(const Cidr& subnet)
      : subnet_(span_of(subnet)), cells_(std::min(subnet_.size(), MAX_CELLS), '.') {}

  void mark(const std::optional<Range>& range, char letter) {
    if (auto span = parse_range(range)) fill(*span, letter);
  }

  // A single address is drawn as a span that starts and ends on itself. Text that does not parse
  // leaves the map unchanged.
  void mark(const std::optional<std::string>& text, char letter) {
    if (auto address = parse_address(text)) fill({*address, *address}, letter);
  }

  const std::string& cells() const { return cells_; }

 private:
  static constexpr uint64_t MAX_CELLS = 64;

  // Multiplies before dividing, because in integers the offset divided by the size would be zero.
  // With 256 addresses and 64 cells, offset 10 gives 10 * 64 / 256 = cell 2. The result is a valid
  // index only for an address inside the subnet, which fill checks first.
  size_t cell_of(Ipv4Addr address) const {
    return (address.bits - subnet_.first.bits) * cells_.size() / subnet_.size();
  }

  void fill(const AddressSpan& span, char letter) {
    // A span with either end outside the subnet is dropped whole, not clipped. This also keeps the
    // subtraction in cell_of from wrapping and the index within cells_.
    if (!subnet_.contains(span.first) || !subnet_.contains(span.last)) return;
    for (size_t cell = cell_of(span.first); cell <= cell_of(span.last); ++cell)
      cells_[cell] = letter;
  }

  // Must stay declared before cells_: members are initialized in declaration order, and the length
  // of cells_ is taken from this span.
  AddressSpan subnet_;
  std::string cells_;
};

// Later marks overwrite earlier ones. The single addresses go last, so a gateway still shows when
// it shares a cell with a range.
void show_map(Page& page, const Cidr& subnet, const NetworkPlan& network) {
  AddressMap map(subnet);
  map.mark(network.provisionable, 'p');
  map.mark(network.join_dhcp_range, 'd');
  map.mark(network.cn_range, 'c');
  map.mark(network.infra_range, 'i');
  map.mark(network.gateway, 'G');
  map.mark(network.rendezvous_vip, 'V');
  page.line("     |{}|", map.cells());
}

void show_range(Page& page, std::string_view label, const std::optional<Range>& range,
                std::optional<uint64_t> count) {
  if (!range) return;
  page.line("     {} {} - {}{}", label, range->front(), range->back(),
            text_if(count, "  ({} addresses)"));
}

void show_addressing(Page& page, std::string_view name, const NetworkPlan& network) {
  page.line("   {}  {}  {}  mtu {}{}", name, network.cidr.value_or("(no cidr)"),
            network.vlan ? fmt::format("vlan {}", *network.vlan) : "untagged",
            text_or(network.mtu, "1500 (default)"), text_if(network.hosts_usable, "  ({} usable)"));
  page.line_if(network.gateway, "     gateway       {}");
  page.line_if(network.rendezvous_vip, "     rendezvous    {}  (vip)");
  show_range(page, "infrastructure", network.infra_range, network.infra_count);
  show_range(page, "admitted CNs  ", network.cn_range, network.cn_count);
  show_range(page, "join dhcp    ", network.join_dhcp_range, network.join_dhcp_count);
  show_range(page, "provisionable", network.provisionable, network.provisionable_count);
}

void show_own_link(Page& page, const ResolvedNic& nic) {
  page.line("     this node     {}  {}{}", nic.link, nic.mac.value_or("?"),
            nic.members.empty() ? "" : fmt::format("  ({})", bond_text(nic)));
}

void show_declared_networks(Page& page, const Plan& plan) {
  page.section("NETWORKS");

  bool drew_a_map = false;
  for (const auto& [name, network] : plan.networks) {
    show_addressing(page, name, network);
    // The node's interfaces are looked up by network name, so a network this node has no interface
    // on gets no such line.
    if (plan.node && plan.node->nics.contains(name)) show_own_link(page, plan.node->nics.at(name));
    // A network whose subnet is missing or does not parse is still listed above, but without a
    // map.
    if (auto subnet = parse_subnet(network.cidr)) {
      show_map(page, *subnet, network);
      drew_a_map = true;
    }
  }

  if (drew_a_map) {
    page.line(
        "   (map: G gateway  V rendezvous  i infrastructure  c admitted-CN  d join-dhcp  p "
        "provisionable  . free)");
  }
}

}  // namespace

void show_networks(Page& page, const Plan& plan) {
  if (!plan.networks.empty()) show_declared_networks(page, plan);

  if (const auto& lan = plan.lan) {
    page.blank();
    page.line(" lan       machine {}/{}  console {}  gateway {}", lan->host, lan->prefix_len,
              lan->console, lan->gateway.value_or("none"));
  }

  // One blank line serves both rows, and is written only if at least one of them follows.
  if (!plan.resolvers.empty() || !plan.ntp.empty()) page.blank();
  if (!plan.resolvers.empty()) page.line(" resolvers {}", join(plan.resolvers, "  "));
  if (!plan.ntp.empty()) page.line(" ntp       {}", join(plan.ntp, "  "));
}

}  // namespace corvel::config::preview
