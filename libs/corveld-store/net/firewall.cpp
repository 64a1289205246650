/*
 * Describes firewall rules to the record layer and reconciles the two forms in which a rule's side
 * may be stored, a list of targets and an older single block. On reading, `effective_targets`
 * picks the list, the block or a default that depends on whether the rule attaches to that side.
 * On an update, `apply_side` sets list and block together, so that readers of the older form see
 * the same side wherever one block can express it. Direction decides which side attaches:
 * destinations for inbound rules, sources for outbound ones.
 */
#include "corveld-store/net/firewall.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(FirewallTarget::Ip, FIELD(address));
CORVEL_RECORD(FirewallTarget::Subnet, FIELD(cidr));
CORVEL_RECORD(FirewallTarget::Instance, FIELD(instance_id));
CORVEL_RECORD(FirewallTarget::Tag, FIELD(key).doc("The tag's key."),
              FIELD(value).defaulted().doc(
                  "The tag's value, or null when the target names the key alone; a target "
                  "without a value differs from one whose value is the empty text."));

CORVEL_UNION(
    FirewallTarget,
    doc("One party on a side of a firewall rule. `all_instances`, `instance` and `tag` "
        "name instances; on the side a rule attaches to, `ip` and `subnet` name the "
        "instances whose address lies in the block, on the remote side the addresses "
        "themselves."),
    internal("kind"),
    ALTERNATIVE(Any, "any")
        .doc("Any party. It names no instance, so a rule whose attach side holds only "
             "`any` applies to nothing and is refused."),
    ALTERNATIVE(AllInstances, "all_instances").doc("Every instance."),
    ALTERNATIVE(Ip, "ip").doc("One address."),
    ALTERNATIVE(Subnet, "subnet").doc("One block; its canonical form has the host bits cleared."),
    ALTERNATIVE(Instance, "instance").doc("One instance."),
    ALTERNATIVE(Tag, "tag").doc("The instances that carry a tag."));

CORVEL_ENUM(FirewallDirection,
            doc("Which traffic a rule filters, and so which side it attaches to."),
            MEMBER(Inbound, "inbound")
                .doc("Traffic arriving at the instances named by `destinations`, the attach side."),
            MEMBER(Outbound, "outbound")
                .doc("Traffic leaving the instances named by `sources`, the attach side."));

CORVEL_ENUM(FirewallAction, doc("What happens to matching traffic."),
            MEMBER(Allow, "allow").doc("Lets matching traffic pass."),
            MEMBER(Deny, "deny").doc("Stops matching traffic."));

CORVEL_ENUM(FirewallProtocol, doc("The protocol a rule matches."),
            MEMBER(Any, "any").doc("Every protocol."), MEMBER(Tcp, "tcp"), MEMBER(Udp, "udp"),
            MEMBER(Icmp4, "icmp4").doc("ICMP over IPv4."),
            MEMBER(Icmp6, "icmp6").doc("ICMP over IPv6."));

CORVEL_RECORD(FirewallPortRange, doc("An inclusive range of ports, from `low` to `high`."),
              FIELD(low).doc("The first port of the range."),
              FIELD(high).doc("The last port of the range; it may not lie below `low`."));

CORVEL_RECORD(FirewallIcmpFilter, object_only,
              doc("An ICMP type and code pair. An object of two keys rather than an array of "
                  "two, so that its schema stays within OpenAPI 3.0."),
              FIELD(type).doc("The ICMP message type."),
              FIELD(code).doc("The ICMP message code; a filter always names both."));

namespace {

constexpr std::string_view SOURCES_DOC =
    "Who the traffic comes from; at most 24 targets. Empty on rows written before target lists "
    "existed, whose sources are read with `source_cidr`.";
constexpr std::string_view DESTINATIONS_DOC =
    "Who the traffic goes to; at most 24 targets. Empty on rows written before target lists "
    "existed, whose destinations are read with `destination_cidr`.";
// Shared by both port fields of the stored rule and of the request, so a change of wording here
// shows in four places.
constexpr std::string_view PORTS_DOC =
    "The port range; null means any port. Only TCP and UDP rules have ports.";
constexpr std::string_view ICMP_DOC =
    "The ICMP type and code to match; only on an `icmp4` or `icmp6` rule.";

}  // namespace

CORVEL_RECORD(
    FirewallRule,
    doc("A VPC firewall rule: it allows or denies the traffic of one protocol in one direction "
        "between its sources and its destinations."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(name), FIELD(description),
    FIELD(priority).doc("Inside a layer, a higher number is evaluated first; at most 1000."),
    FIELD(direction), FIELD(action), FIELD(protocol),
    FIELD(enabled).defaulted().doc(
        "A disabled rule stays listed but is not compiled into any port."),
    FIELD(sources).defaulted().doc(SOURCES_DOC),
    FIELD(destinations).defaulted().doc(DESTINATIONS_DOC),
    FIELD(source_cidr)
        .defaulted()
        .doc("The legacy single-block form of `sources`, for readers that predate target "
             "lists; null means any source."),
    FIELD(destination_cidr)
        .defaulted()
        .doc("The legacy single-block form of `destinations`; null means any destination."),
    FIELD(source_ports).defaulted().doc(PORTS_DOC),
    FIELD(destination_ports).defaulted().doc(PORTS_DOC),
    FIELD(icmp_type_code).defaulted().doc(ICMP_DOC), FIELD(created_at),
    FIELD(provenance)
        .defaulted()
        .doc("Who wrote the rule: `tenant` for a tenant's own rule and for older rows; rules "
             "that the platform writes carry what they were written for."));

CORVEL_RECORD(
    NewFirewallRule,
    doc("A request for a firewall rule; the tenant, project and VPC come from its path."),
    FIELD(name), FIELD(description).defaulted().doc("Absent or null: the empty text."),
    FIELD(priority), FIELD(direction), FIELD(action), FIELD(protocol), FIELD(enabled).defaulted(),
    FIELD(sources).defaulted().doc(
        "Empty means: use `source_cidr`, or, when that is absent too, every instance on the "
        "attach side and any party on the remote side."),
    FIELD(destinations).defaulted().doc("Empty means: use `destination_cidr`, as for `sources`."),
    FIELD(source_cidr).defaulted().doc("Honoured only when `sources` is empty."),
    FIELD(destination_cidr).defaulted().doc("Honoured only when `destinations` is empty."),
    FIELD(source_ports).defaulted().doc(PORTS_DOC),
    FIELD(destination_ports).defaulted().doc(PORTS_DOC),
    FIELD(icmp_type_code).defaulted().doc(ICMP_DOC));

CORVEL_RECORD(
    FirewallRuleUpdate,
    doc("The fields a tenant may change on a rule. An absent or null member keeps the stored "
        "value, except that null clears a legacy block, a port range or the ICMP filter."),
    FIELD(name).defaulted(), FIELD(description).defaulted(), FIELD(priority).defaulted(),
    FIELD(direction).defaulted(), FIELD(action).defaulted(), FIELD(protocol).defaulted(),
    FIELD(enabled).defaulted(),
    FIELD(sources).defaulted().doc(
        "Replaces the whole list, and rewrites `source_cidr` to the block of a sole `subnet` or "
        "the one-address block of a sole `ip`, or to none."),
    FIELD(destinations)
        .defaulted()
        .doc("Replaces the whole list and rewrites `destination_cidr` in the same way."),
    FIELD(source_cidr)
        .doc("Ignored when `sources` is given. A block becomes `source_cidr` with its host bits "
             "cleared and `sources` its one `subnet` target; null removes it and empties "
             "`sources`."),
    FIELD(destination_cidr).doc("The same for `destinations`."), FIELD(source_ports),
    FIELD(destination_ports), FIELD(icmp_type_code));

namespace {

Cidr canonical_block(const Cidr& cidr) {
  return Cidr{cidr.network(), cidr.prefix};
}

// Applies an update to one side of a rule. `targets` and `block` are changed together, or left as
// they are when the update names neither.
void apply_side(const std::optional<std::vector<FirewallTarget>>& given,
                const record::Tristate<Cidr>& given_block, std::vector<FirewallTarget>& targets,
                std::optional<Cidr>& block) {
  // A given list wins over a given block, even when the list is empty; the stored block is then
  // cleared too, as an empty list has no sole block.
  if (given) {
    targets = *given;
    block = sole_block(targets);
  } else if (given_block) {
    // The test of `given_block` asks whether the update names the block at all, the inner one
    // whether it holds a value rather than null. Hence the two dereferences: the first yields the
    // optional, the second the block.
    block = *given_block ? std::optional(canonical_block(**given_block)) : std::nullopt;
    // Without a block the list becomes empty, and the side falls back to the default of
    // `effective_targets`: every instance when the rule attaches there, any party otherwise.
    // Clearing a block thus widens the side.
    targets = targets_of_block(block);
  }
}

// For stored values that may be absent. It assigns the inner optional, so an explicit null clears
// the stored value, while a member that was not given leaves it alone.
template <class T>
void apply(const record::Tristate<T>& given, std::optional<T>& stored) {
  if (given) stored = *given;
}

// For stored values that must exist: an empty `given` means keep, so an update cannot clear such a
// field.
template <class T>
void apply(const std::optional<T>& given, T& stored) {
  if (given) stored = *given;
}

}  // namespace

FirewallTarget FirewallTarget::canonical() const {
  if (const auto* subnet = get_if<Subnet>()) return Subnet{canonical_block(subnet->cidr)};
  return *this;
}

// Nullopt means that the target has no address form, as with a tag or an instance, not that it
// covers every address. A subnet is returned as stored, with its host bits if it has them.
std::optional<Cidr> FirewallTarget::network() const {
  if (const auto* subnet = get_if<Subnet>()) return subnet->cidr;
  // The address's full width as the prefix makes a block that holds just this address. The cast
  // loses nothing, as an IP address has at most 128 bits.
  if (const auto* ip = get_if<Ip>())
    return Cidr{ip->address, static_cast<uint8_t>(ip->address.width())};
  return std::nullopt;
}

std::string FirewallTarget::to_string() const {
  return match(
      [](const Any&) -> std::string { return "any"; },
      [](const AllInstances&) -> std::string { return "all instances"; },
      [](const Ip& ip) { return fmt::format("ip {}", ip.address); },
      [](const Subnet& subnet) { return fmt::format("subnet {}", subnet.cidr); },
      [](const Instance& instance) { return fmt::format("instance {}", instance.instance_id); },
      [](const Tag& tag) {
        // Tests whether there is a value, not whether it is empty: an empty one prints as "tag
        // env=", none as "tag env", so the two stay distinct in messages.
        return tag.value ? fmt::format("tag {}={}", tag.key, *tag.value)
                         : fmt::format("tag {}", tag.key);
      });
}

bool contains_target(std::span<const FirewallTarget> targets, const FirewallTarget& target) {
  return std::ranges::find(targets, target) != targets.end();
}

// The block is taken as it stands, so clearing host bits is up to the caller. The result is a
// subnet target even for one address: a sole ip turned into a block by `sole_block` and back
// becomes a subnet.
std::vector<FirewallTarget> targets_of_block(const std::optional<Cidr>& block) {
  if (!block) return {};
  return {FirewallTarget::Subnet{*block}};
}

// None covers three cases: an empty list, several targets, and a sole target without an address
// form. A missing block therefore does not show that a side is open; look at the list first.
std::optional<Cidr> sole_block(std::span<const FirewallTarget> targets) {
  if (targets.size() != 1) return std::nullopt;
  return targets.front().network();
}

// Resolves one side to the targets that count. The result holds at least one target in every case,
// so callers need no rule of their own for an empty side.
std::vector<FirewallTarget> effective_targets(std::span<const FirewallTarget> targets,
                                              const std::optional<Cidr>& legacy_block,
                                              bool attach_side) {
  const bool lone_all_instances =
      targets.size() == 1 && targets.front().is<FirewallTarget::AllInstances>();
  if (!targets.empty() && !(attach_side && lone_all_instances && legacy_block)) {
    return {targets.begin(), targets.end()};
  }
  if (legacy_block) return targets_of_block(legacy_block);
  // `any` names no instance, so as the default on this side it would leave the rule attached to
  // nothing.
  if (attach_side) return {FirewallTarget::AllInstances{}};
  return {FirewallTarget::Any{}};
}

// Sources are the attach side of outbound rules only. With neither list nor block, an outbound
// rule gets `all_instances` here and an inbound one `any`.
std::vector<FirewallTarget> FirewallRule::effective_sources() const {
  return effective_targets(sources, source_cidr, direction == FirewallDirection::Outbound);
}

// Mirrors `effective_sources` with the direction reversed; passing the same direction in both
// would give one side the wrong default.
std::vector<FirewallTarget> FirewallRule::effective_destinations() const {
  return effective_targets(destinations, destination_cidr, direction == FirewallDirection::Inbound);
}

// Built from the effective form, so an older row that has only a block yields its subnet here.
std::vector<FirewallTarget> FirewallRule::attach_side() const {
  return direction == FirewallDirection::Inbound ? effective_destinations() : effective_sources();
}

// Must choose the opposite of `attach_side` for each direction, so that the two together cover
// sources and destinations once each.
std::vector<FirewallTarget> FirewallRule::remote_side() const {
  return direction == FirewallDirection::Inbound ? effective_sources() : effective_destinations();
}

// Merges only and checks nothing, so the result is what has to be validated, not the update:
// changing a tcp rule to icmp4 keeps the stored ports unless the update clears them.
FirewallRule FirewallRuleUpdate::apply_to(const FirewallRule& stored) const {
  // Starting from a copy carries over what an update does not name, such as the id, the tenant and
  // the provenance, and leaves the stored rule as it was.
  FirewallRule rule = stored;
  apply(name, rule.name);
  apply(description, rule.description);
  apply(priority, rule.priority);
  // Changing the direction alone leaves both lists in place but swaps which one attaches, and with
  // it the defaults for empty sides.
  apply(direction, rule.direction);
  apply(action, rule.action);
  apply(protocol, rule.protocol);
  apply(enabled, rule.enabled);
  apply(source_ports, rule.source_ports);
  apply(destination_ports, rule.destination_ports);
  apply(icmp_type_code, rule.icmp_type_code);
  // The sides do not go through `apply`, because a list and its block must change together. Each
  // side is handled by itself, so an update of `sources` leaves the destinations alone.
  apply_side(sources, source_cidr, rule.sources, rule.source_cidr);
  apply_side(destinations, destination_cidr, rule.destinations, rule.destination_cidr);
  return rule;
}

}  // namespace corvel::store
