// The external ranges: made under a name that stays taken, configured (purposes and gateways)
// as far as the addresses they hold allow, given a gateway MAC, filled from the setup answers
// they were projected from, and retired by emptying their purposes.
#include <algorithm>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/external_range.hpp"

namespace corvel::store::mem {
namespace {

/// The checks that need no state; the request's MAC becomes its canonical form.
Result<> check_new_range(NewExternalSubnet& request) {
  if (auto checked = check_basics("external_subnet", request.name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  // The result is written back into the request, which the state step of the create later copies
  // into the row. Without this the row would keep the caller's spelling.
  request.gateway_mac = TRY(gateway_mac(request.gateway_mac));
  if (!request.ipv4_block && !request.ipv6_block) {
    return conflict("external subnet needs at least one of ipv4_block / ipv6_block");
  }
  return external_range_purposes(request);
}

bool overlap(const Cidr& a, const Cidr& b) {
  return a.contains(b.network()) || b.contains(a.network());
}

// Names the requested block, the range it collides with and that range's block, so the caller can
// see which existing range is in the way.
Error overlaps(std::string_view family, const Cidr& block, const Subnet& other,
               const Cidr& other_block) {
  return Error::of(StoreError{StoreError::ExternalSubnetOverlap{
      fmt::format("{}_block {} overlaps external subnet {} {}_block {}", family, block.to_string(),
                  other.id.to_string(), family, other_block.to_string())}});
}

/// The external range under `id`; any other subnet is not found.
Result<const Subnet*> external_range(const NetArea& net, const Uuid& id) {
  const Subnet* subnet = net.subnets.find(id);
  if (!subnet || subnet->kind != NetworkKind::External) return not_found();
  // The pointer leads into the stored subnets. Callers copy the row before they edit it and put it
  // back, so a refusal on the way leaves the stored one untouched.
  return subnet;
}

// Compares optionals, so adding or removing a gateway counts as a change just as replacing one
// does.
bool gateways_differ(const Subnet& subnet, const std::optional<Ipv4Addr>& ipv4,
                     const std::optional<Ipv6Addr>& ipv6) {
  return subnet.gateway_ipv4 != ipv4 || subnet.gateway_ipv6 != ipv6;
}

}  // namespace

// Runs the stateless checks first, then those that need the store: the NIC tag, the MTU against
// that tag, the name and the overlap with other ranges. The row and the name entry are written
// only after all of them pass.
Result<Subnet> MemExternalAddresses::create_external_subnet(NewExternalSubnet request) {
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_external_subnet"), [&] { return check_new_range(request); },
      [&](Inner& inner) -> Result<Subnet> {
        NetArea& net = *inner.net;
        const NicTag* tag = TRY(stored(net.nic_tags, request.nic_tag));
        // The range's MTU is checked against that of its NIC tag; a request without an MTU skips
        // the check.
        if (request.mtu) TRY(external_range_mtu(request.mtu, tag->mtu));
        // The name is looked up in its own map, not among the rows. Retiring a range leaves its
        // entry there, so a retired name is still refused.
        if (net.external_subnet_names.contains(request.name)) {
          return conflict("external subnet with name {} already exists", quote(request.name));
        }
        // Retired ranges keep their external kind and so still take part: their blocks cannot be
        // reused by a new range.
        for (const Uuid& other_id : net.subnets.subnets_by_kind.ids(NetworkKind::External)) {
          const Subnet& other = *net.subnets.find(other_id);
          // Blocks are compared within one family, and only when both ranges have one. An
          // IPv4-only range and an IPv6-only range never collide.
          if (request.ipv4_block && other.ipv4_block &&
              overlap(*request.ipv4_block, *other.ipv4_block)) {
            return overlaps("ipv4", *request.ipv4_block, other, *other.ipv4_block);
          }
          if (request.ipv6_block && other.ipv6_block &&
              overlap(*request.ipv6_block, *other.ipv6_block)) {
            return overlaps("ipv6", *request.ipv6_block, other, *other.ipv6_block);
          }
        }
        const Subnet subnet{.id = id,
                            .name = request.name,
                            .description = request.description.value_or(""),
                            .ipv4_block = request.ipv4_block,
                            .ipv6_block = request.ipv6_block,
                            .kind = NetworkKind::External,
                            .nic_tag = request.nic_tag,
                            .vlan_id = request.vlan_id,
                            .provision_start_ipv4 = request.provision_start_ipv4,
                            .provision_end_ipv4 = request.provision_end_ipv4,
                            .provision_start_ipv6 = request.provision_start_ipv6,
                            .provision_end_ipv6 = request.provision_end_ipv6,
                            .purposes = request.purposes,
                            .gateway_ipv4 = request.gateway_ipv4,
                            .gateway_ipv6 = request.gateway_ipv6,
                            .gateway_mac = request.gateway_mac,
                            .reserved_ipv4 = request.reserved_ipv4,
                            .reserved_ipv6 = request.reserved_ipv6,
                            .mtu = request.mtu,
                            .resolvers = request.resolvers,
                            .owner_silos = request.owner_silos,
                            .ssh_relay_enabled = true,
                            .created_at = frame_.now()};
        // The row goes in before the name, so a refused put does not leave a name taken by a range
        // that does not exist.
        TRY(net.subnets.put(id, subnet));
        net.external_subnet_names.emplace(subnet.name, id);
        return subnet;
      });
}

// Replaces the purposes and both gateways as a set: a gateway left empty in the configuration is
// removed from the range. Returns the row as it was and as it became.
Result<std::pair<Subnet, Subnet>> MemExternalAddresses::configure_external_subnet(
    const Uuid& id, ExternalSubnetConfiguration configuration) {
  return frame_.change(
      writes("configure_external_subnet"), [&](Inner& inner) -> Result<std::pair<Subnet, Subnet>> {
        NetArea& net = *inner.net;
        const Subnet before = *TRY(external_range(net, id));
        TRY(configuration.validate(before));
        const bool gateways_changed =
            gateways_differ(before, configuration.gateway_ipv4, configuration.gateway_ipv6);
        // The held addresses are walked only when a gateway or the purposes differ. Sending the
        // current configuration again is therefore not refused on account of a holder.
        if (gateways_changed || before.purposes != configuration.purposes) {
          TRY(check_external_config_holders(inner, before, configuration, gateways_changed));
        }
        // Starting from the old row keeps everything the configuration does not cover, such as the
        // blocks, the gateway MAC and the name.
        Subnet after = before;
        after.purposes = std::move(configuration.purposes);
        after.gateway_ipv4 = configuration.gateway_ipv4;
        after.gateway_ipv6 = configuration.gateway_ipv6;
        TRY(net.subnets.put(id, after));
        return std::pair{before, after};
      });
}

// Changes the gateway MAC alone. The held addresses are not consulted, unlike for a change of the
// gateway addresses.
Result<std::pair<Subnet, Subnet>> MemExternalAddresses::configure_external_subnet_gateway_mac(
    const Uuid& id, std::optional<std::string> mac) {
  // Declared outside both steps because the check step, which has no access to the state, produces
  // the value and the state step stores it.
  std::optional<std::string> canonical;
  return frame_.change(
      writes("configure_external_subnet_gateway_mac"),
      [&]() -> Result<> {
        canonical = TRY(gateway_mac(mac));
        return {};
      },
      [&](Inner& inner) -> Result<std::pair<Subnet, Subnet>> {
        NetArea& net = *inner.net;
        const Subnet before = *TRY(external_range(net, id));
        Subnet after = before;
        after.gateway_mac = canonical;
        TRY(net.subnets.put(id, after));
        return std::pair{before, after};
      });
}

// Lets `prepare` work out the filled row from the current one and the answers, then stores it
// together with an audit entry in the same change. Gateways that would change must first pass the
// same holder check as in a configuration.
Result<ExternalSubnetFill> MemExternalAddresses::fill_external_subnet_from_answers(
    const Uuid& id, NewExternalSubnet answers, AuditOutboxEntry audit) {
  return frame_.change(
      writes("fill_external_subnet_from_answers"), [&](Inner& inner) -> Result<ExternalSubnetFill> {
        NetArea& net = *inner.net;
        const Subnet current = *TRY(external_range(net, id));
        ExternalSubnetFill fill = TRY(ExternalSubnetFill::prepare(current, answers));
        // When the answers change nothing, the call succeeds without writing the row or filing an
        // audit entry.
        if (!fill.changed()) return fill;
        const Subnet& filled = fill.after;
        if (gateways_differ(current, filled.gateway_ipv4, filled.gateway_ipv6)) {
          const ExternalSubnetConfiguration configuration{.purposes = filled.purposes,
                                                          .gateway_ipv4 = filled.gateway_ipv4,
                                                          .gateway_ipv6 = filled.gateway_ipv6};
          TRY(check_external_config_holders(inner, current, configuration, true));
        }
        // A payload of any other shape is replaced by an empty object, since the detail can only
        // be set on an object. An existing object keeps its other fields.
        if (!audit.payload.is_object()) audit.payload = record::Object{};
        audit.payload.as_object()->set("detail", fill.audit_body());
        TRY(net.subnets.put(id, filled));
        // Filed after the put, so a refused row leaves no audit entry for a fill that did not
        // happen.
        file_audit(inner, std::move(audit));
        return fill;
      });
}

// Empties the purposes and leaves the row, its blocks, its name and the addresses held in it. No
// holder is checked, so a range with addresses in use can be retired, and retiring it twice gives
// the same row.
Result<Subnet> MemExternalAddresses::retire_external_subnet(const Uuid& id) {
  return frame_.change(writes("retire_external_subnet"), [&](Inner& inner) -> Result<Subnet> {
    NetArea& net = *inner.net;
    Subnet retired = *TRY(external_range(net, id));
    retired.purposes.clear();
    TRY(net.subnets.put(id, retired));
    return retired;
  });
}

Result<std::vector<Subnet>> MemExternalAddresses::list_external_subnets() {
  return frame_.look(reads("list_external_subnets"),
                     [](const Inner& inner) -> Result<std::vector<Subnet>> {
                       const auto& subnets = inner.net->subnets;
                       std::vector<Subnet> ranges;
                       for (const Uuid& id : subnets.subnets_by_kind.ids(NetworkKind::External)) {
                         ranges.push_back(*subnets.find(id));
                       }
                       // The index yields ids in its own order, so the rows are sorted by name for
                       // the caller.
                       std::ranges::stable_sort(ranges, {}, &Subnet::name);
                       return ranges;
                     });
}

}  // namespace corvel::store::mem
