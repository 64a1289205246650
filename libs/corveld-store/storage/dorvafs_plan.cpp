/*
 * Reads an operator's TOML plan for a new deployment, checks it, and derives the aliases, labels
 * and owner text that follow from its ids and positions. `read_dorvafs_plan_file` runs the whole
 * path of read, parse and validate, while `read_dorvafs_plan` only parses, so its callers have to
 * call `validate` themselves. Validation stops at the first broken rule. One set of addresses is
 * filled by the zones and then passed on to the gateway check, so an address may appear once in
 * the whole plan.
 */
#include "corveld-store/storage/dorvafs_plan.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text_input.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/toml.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

// Rules that span fields, such as when the two networks may match, are in `validate` and not here.
CORVEL_RECORD(
    DorvafsNetwork, deny_unknown, omit_absent, short_arrays,
    doc("A network every zone of the deployment gets a NIC on."), FIELD(nic_tag),
    FIELD(vlan_id).defaulted().schema_default().doc("IEEE 802.1Q VLAN id; zero is untagged."),
    FIELD(netmask), FIELD(gateway), FIELD(resolvers).omit_empty(), FIELD(mtu),
    FIELD(shared_with_admin)
        .omit_empty()
        .doc("Test only, and never a default: the storage network is the control network. Zones "
             "then take no second NIC, and NAS gateways, which also face tenants, get an address "
             "on it."));

CORVEL_RECORD(NewDorvafsMaster, deny_unknown, doc("Where one master runs."), FIELD(cn_uuid),
              FIELD(control_ip), FIELD(storage_ip));

CORVEL_RECORD(
    NewDorvafsStorageNode, deny_unknown, omit_absent, short_arrays,
    doc("Where one storage node runs."), FIELD(cn_uuid), FIELD(control_ip), FIELD(storage_ip),
    FIELD(labels).omit_empty().doc("Placement labels, `key=value`."),
    FIELD(disk_gb).doc("Zone quota in GiB, including the delegated dataset that holds data."));

// The order of `masters` and `storage_nodes` matters: zones are numbered by their place in the
// plan, and their UUIDs follow from those numbers.
CORVEL_RECORD(
    NewDorvafsDeployment, deny_unknown, omit_absent,
    doc("Operator input for a new DorvaFS deployment."), FIELD(name), FIELD(image_uuid),
    FIELD(image_stamp),
    FIELD(region).defaulted().schema_default().doc("DorvaFS region the storage nodes serve."),
    FIELD(control_network)
        .doc("The network corveld, FoundationDB, and the certificate agents are reached on. The "
             "master's admin listener binds here."),
    FIELD(storage_network).doc("The network gateways, masters, and storage daemons move data on."),
    FIELD(masters), FIELD(storage_nodes),
    FIELD(admin_port).doc("Master admin listener port on the control network; 7422 by default."),
    FIELD(gateway_storage_ips)
        .omit_empty()
        .doc("Addresses on the storage network NFS gateway zones take, one per gateway. Without "
             "them no filesystem can be served."));

namespace {

// The parameter is unsigned because `std::isalnum` is undefined for negative values, which a plain
// `char` above 127 can be.
bool is_tag_or_label_byte(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '_' || c == '-';
}

// Empty text is refused, which rules out an empty NIC tag and labels such as "=a" or "rack=".
bool all_tag_bytes(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return is_tag_or_label_byte(c); });
}

bool usable_gateway(Ipv4Addr address) {
  const auto first = address.bits >> 24;
  return address.bits != 0 && address.bits != 0xffff'ffff && (first < 224 || first > 239);
}

/// Each zone's addresses, masters first, into one set that the gateway addresses must miss too.
Result<> check_zone_addresses(const NewDorvafsDeployment& plan, std::set<Ipv4Addr>& taken) {
  const bool shared = plan.storage_network.shared_with_admin;
  auto check = [&](Ipv4Addr control, Ipv4Addr storage) -> Result<> {
    if (shared) {
      if (storage != control) {
        return fail(
            "with a shared admin network, storage address {} must be the control address {}",
            storage.to_string(), control.to_string());
      }
      // A shared zone has one address under two names, so it is inserted once; a second insert
      // would always report a repeat.
      if (!taken.insert(control).second)
        return fail("address {} is used twice", control.to_string());
      return {};
    }
    // Both inserts run before the test, so a zone whose control and storage addresses are equal is
    // refused too: the second insert finds the first.
    const bool fresh_control = taken.insert(control).second;
    const bool fresh_storage = taken.insert(storage).second;
    if (!fresh_control || !fresh_storage) {
      return fail("address {} or {} is used twice", control.to_string(), storage.to_string());
    }
    return {};
  };
  for (const auto& master : plan.masters) TRY(check(master.control_ip, master.storage_ip));
  for (const auto& node : plan.storage_nodes) TRY(check(node.control_ip, node.storage_ip));
  return {};
}

// Masters and storage nodes are checked in separate calls, so one CN may host a master and a
// storage node, but not two of a kind.
template <class Entry>
bool cns_distinct(const std::vector<Entry>& entries) {
  std::set<Uuid> seen;
  return std::ranges::all_of(entries,
                             [&](const Entry& entry) { return seen.insert(entry.cn_uuid).second; });
}

}  // namespace

Result<> NewDorvafsDeployment::validate() const {
  TRY(check_basics("name", name, 63, false));
  if (admin_port == 0) return fail("admin_port must be nonzero");
  if (masters.empty() || masters.size() > DORVAFS_MOST_MASTERS) {
    return fail("a deployment has 1 to {} masters", DORVAFS_MOST_MASTERS);
  }
  if (storage_nodes.empty() || storage_nodes.size() > DORVAFS_MOST_STORAGE_NODES) {
    return fail("a deployment has 1 to {} storage nodes", DORVAFS_MOST_STORAGE_NODES);
  }
  for (const auto* network : {&control_network, &storage_network}) {
    if (!all_tag_bytes(network->nic_tag)) {
      return fail("nic tag {} is not valid", quote(network->nic_tag));
    }
  }
  // The flag is read from the storage network alone, so setting it here is refused rather than
  // ignored.
  if (control_network.shared_with_admin) {
    return fail("shared_with_admin belongs on the storage network");
  }
  const auto& control = control_network;
  const auto& storage = storage_network;
  if (storage.shared_with_admin) {
    // Only tag, VLAN and netmask have to match; gateway, resolvers and MTU are not compared.
    if (storage.nic_tag != control.nic_tag || storage.vlan_id != control.vlan_id ||
        storage.netmask != control.netmask) {
      return fail("a storage network shared with admin must repeat the control network");
    }
  } else if (storage.nic_tag == control.nic_tag && storage.vlan_id == control.vlan_id) {
    // Either the tag or the VLAN has to differ: one tag with VLANs 10 and 20 passes, one tag with
    // VLAN 10 twice does not.
    return fail("the storage network must differ from the control network");
  }

  // Zones go in before the gateways, so a gateway address that repeats a zone's is the one
  // reported.
  std::set<Ipv4Addr> taken;
  TRY(check_zone_addresses(*this, taken));
  if (gateway_storage_ips.size() > DORVAFS_MOST_GATEWAY_IPS) {
    return fail("at most {} gateway storage addresses", DORVAFS_MOST_GATEWAY_IPS);
  }
  for (const auto address : gateway_storage_ips) {
    // The insert also catches a gateway address listed twice.
    if (!usable_gateway(address) || !taken.insert(address).second) {
      return fail("gateway storage address {} is not usable", address.to_string());
    }
  }

  if (!cns_distinct(masters)) return fail("each master needs its own CN");
  if (!cns_distinct(storage_nodes)) return fail("each storage node needs its own CN");
  for (const auto& node : storage_nodes) {
    for (const auto& label : node.labels) {
      TRY(check_label(label));
      // `storage_labels` adds the host label itself, so one from the plan would make two. The
      // equals sign is part of the prefix, so "hostname=a" is still allowed.
      if (label.starts_with("host=")) {
        return fail("the host label comes from the node's CN; drop it from the plan");
      }
    }
    if (node.disk_gb == 0) return fail("a storage node needs a nonzero disk");
  }
  return {};
}

Result<NewDorvafsDeployment> read_dorvafs_plan(std::string_view toml) {
  return record::from_toml<NewDorvafsDeployment>(toml);
}

Result<NewDorvafsDeployment> read_dorvafs_plan_file(const Path& path) {
  const auto text = TRY(read_text(path).context(fmt::format("read {}", path.string())));
  auto plan = TRY(read_dorvafs_plan(text).context(fmt::format("parse {}", path.string())));
  // The error is rebuilt with the path in front, so a broken rule names its file as read and parse
  // failures do.
  if (auto checked = plan.validate(); !checked) {
    return fail("{}: {}", path.string(), checked.error().message());
  }
  return plan;
}

// Splits at the first '='. In "rack=a=b" the value is "a=b", which fails because '=' is not an
// allowed byte, so a label has exactly one.
Result<> check_label(std::string_view label) {
  const auto equals = label.find('=');
  if (equals == std::string_view::npos) return fail("label {} must be key=value", quote(label));
  if (!all_tag_bytes(label.substr(0, equals)) || !all_tag_bytes(label.substr(equals + 1))) {
    return fail("label {} may use only letters, digits, '.', '_' and '-'", quote(label));
  }
  return {};
}

// Node ids start at 1 and aliases at 0: node 1 is "corvel-dorvafs-master0". Zero is kept at 0,
// since subtracting from it would wrap to the largest 64-bit value.
std::string master_alias(uint64_t node_id) {
  return fmt::format("corvel-dorvafs-master{}", node_id == 0 ? 0 : node_id - 1);
}

// Storage indexes already start at 0, so there is no shift as there is for masters.
std::string storage_alias(uint32_t index) {
  return fmt::format("corvel-dorvafs-storage{}", index);
}

// The host label comes first and the plan's labels follow in their order. For a validated plan it
// is the only host label.
std::vector<std::string> storage_labels(const Uuid& cn_uuid,
                                        const std::vector<std::string>& labels) {
  std::vector<std::string> all{fmt::format("host={}", cn_uuid.to_string())};
  all.insert(all.end(), labels.begin(), labels.end());
  return all;
}

// Built from the id alone, so the text does not depend on the deployment's name.
std::string dorvafs_cluster_owner(const Uuid& deployment_id) {
  return fmt::format("dorvafs deployment {}", deployment_id.to_string());
}

}  // namespace corvel::store
