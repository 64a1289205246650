// A host-private admin network makes a data center single-node: it rules out everything that
// presumes another machine, and only it allows the `lan` and `console` blocks.

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"
#include "corvel-config-core/validate/lan.hpp"

namespace corvel::config {
namespace {

// Sorts a datacenter into single-node or multi-node by its admin network and reports the settings
// that do not fit. check_host_private is the way in: for a multi-node datacenter it only rejects
// the blocks reserved for a single node, and otherwise it checks the console name and the `lan`
// block, then the services, the admin network and the nodes. Most of the clashes go through
// conflict, which gives them one code and a common opening.
bool is_valid_console_name(std::string_view name) {
  // Multicast DNS publishes a single label. An IPv4 address is a valid host name too.
  std::string folded = ascii_lower(name);
  // The suffix settles which rule applies, with no second try as a hostname: "box.local" passes as
  // one label, while "a.b.local" is refused even though it is formed like a hostname. Folding
  // first lets "Box.LOCAL" through as well.
  if (auto label = strip_suffix(folded, ".local")) return is_valid_host_label(*label);
  return is_valid_hostname(name);
}

void check_console(const ConsolePolicy& console, Findings& findings) {
  if (!console.name || is_valid_console_name(*console.name)) return;

  findings.add(codes::CONSOLE_NAME_INVALID, datacenter_path() / "console" / "name",
               "{} is not `<label>.local`, a valid hostname, or an IPv4 address",
               quote(*console.name));
}

// The reason completes the sentence begun in the message, so it has to read on after the semicolon
// and needs no full stop.
void conflict(const Pointer& path, std::string_view reason, Findings& findings) {
  findings.add(codes::NETWORK_HOST_PRIVATE_CONFLICT, path,
               "a host-private admin network is single-node; {}", reason);
}

void check_service_conflicts(const DatacenterDefinition& datacenter, Findings& findings) {
  auto path = datacenter_path();
  if (datacenter.rendezvous) conflict(path / "rendezvous", "no other node can join it", findings);
  if (datacenter.dns) conflict(path / "dns", "it has no DNS or TLS", findings);
  if (datacenter.wants_booter()) {
    conflict(path / "booter" / "enabled", "there is nothing to netboot", findings);
  }

  // An absent policy is replaced by a default one, so the two tests below need no check for the
  // block itself.
  auto policy = datacenter.control_plane.value_or(ControlPlanePolicy{});
  // Only a count above one is a conflict. An absent count compares false, and zero is left to
  // check_control_plane.
  if (policy.seats > 1u) conflict(path / "control_plane" / "seats", "it has one seat", findings);
  if (policy.fault_tolerance && nodes_needed(*policy.fault_tolerance) > 1) {
    conflict(path / "control_plane" / "fault_tolerance", "it cannot survive losing its only node",
             findings);
  }
}

// Tests each setting by itself, so several conflicts can be reported together. A missing cidr does
// not return early; it just leaves no subnet for the last test.
void check_admin_conflicts(const Network& admin, Findings& findings) {
  auto path = network_path(ADMIN_NETWORK);
  if (admin.vlan) conflict(path / "vlan", "an etherstub has no VLAN", findings);
  if (admin.gateway) conflict(path / "gateway", "an etherstub has no gateway", findings);
  if (admin.cn_range) conflict(path / "cn_range", "no compute node can join it", findings);
  if (admin.join_dhcp_range) {
    conflict(path / "join_dhcp_range", "no compute node can join it", findings);
  }

  if (!admin.cidr) {
    // Without it the bootstrap would fall back on addresses of its own beside the allocated ones,
    // and apply another network than the plan shows.
    findings.add(codes::NETWORK_HOST_PRIVATE_CIDR_MISSING, path / "cidr",
                 "a host-private admin network needs a cidr: the global zone's address and the "
                 "zones' addresses on the etherstub come from it");
  }

  auto subnet = parse_subnet(admin.cidr);
  auto infra = parse_range(admin.infra_range);
  // The next line needs a second address in the subnet, and a /32 has only one: adding 1 would
  // step outside it.
  if (!subnet || subnet->prefix == 32 || !infra) return;

  Ipv4Addr global_zone{span_of(*subnet).first.bits + 1};
  if (infra->contains(global_zone)) {
    conflict(path / "infra_range",
             fmt::format("{} is the global zone's address on it", global_zone), findings);
  }
}

// An empty list is accepted, as the limit is at most one. The NIC test still runs on each node of
// a list that is too long, so both problems show at once.
void check_node_conflicts(const std::vector<NodeSection>& nodes, Findings& findings) {
  if (nodes.size() > 1) conflict(nodes_path(), "declare at most one node", findings);

  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].nics.contains(std::string(ADMIN_NETWORK))) continue;
    conflict(nodes_path() / i / "nics" / ADMIN_NETWORK, "the admin network has no physical NIC",
             findings);
  }
}

// The reverse of the conflicts above: these two blocks make sense only with a host-private admin
// network, and their mere presence is reported, whatever they contain.
void check_multi_node(const DatacenterDefinition& datacenter, Findings& findings) {
  if (datacenter.lan) {
    findings.add(codes::LAN_REQUIRES_SINGLE_NODE, datacenter_path() / "lan",
                 "a lan block needs a host-private admin network; a multi-node datacenter's "
                 "machines take their addresses from its admin network");
  }
  if (datacenter.console) {
    findings.add(codes::CONSOLE_REQUIRES_SINGLE_NODE, datacenter_path() / "console",
                 "a console block needs a host-private admin network; a multi-node datacenter's "
                 "names come from its dns block");
  }
}

}  // namespace

void check_host_private(const Answers& answers, Findings& findings) {
  const DatacenterDefinition& datacenter = answers.definition();
  // Runs before the split, because a host-private network other than the admin one is wrong in
  // either kind of datacenter.
  for (const auto& [name, network] : datacenter.networks) {
    if (!network.host_private || name == ADMIN_NETWORK) continue;
    findings.add(codes::NETWORK_HOST_PRIVATE_NOT_ADMIN, network_path(name) / "host_private",
                 "only the admin network can be host-private");
  }
  // Past this point the code relies on is_single_node() to mean that the admin network exists,
  // since it is dereferenced below without a test.
  if (!datacenter.is_single_node()) return check_multi_node(datacenter, findings);

  if (datacenter.console) check_console(*datacenter.console, findings);
  // Called for its findings; the plan it returns is not needed here. Using the same function as
  // the resolver keeps the two from reading the block differently.
  lan_plan(datacenter, findings);
  check_service_conflicts(datacenter, findings);
  check_admin_conflicts(*datacenter.network(ADMIN_NETWORK), findings);
  check_node_conflicts(answers.nodes, findings);
}

}  // namespace corvel::config
