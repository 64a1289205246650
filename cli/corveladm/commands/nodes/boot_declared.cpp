#include <set>

#include "corvel-admin-client/vpc.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/page_guard.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/nodes/boot.hpp"

namespace corveladm::commands {

struct DeclaredBond {
  std::string aggr_name;
  std::string lacp_mode;
  std::vector<std::string> member_macs;
  CORVEL_DESCRIBED;
};

/// One declared node, beside what the control plane has seen of it.
struct DeclaredRow {
  std::optional<Ipv4Addr> address;
  std::optional<DeclaredBond> bond;
  std::optional<admin::BootState> boot_state;  ///< Absent until the node has netbooted.
  std::optional<std::string> canonical_mac;
  std::optional<admin::CnState> cn_state;
  std::optional<std::string> declared_serial;
  std::optional<Uuid> declared_server_uuid;
  std::vector<admin::DeclaredExtraAggr> extra_aggrs;
  std::vector<admin::DeclaredExtraNic> extra_nics;
  std::optional<std::string> hostname;
  std::optional<std::vector<std::string>> missing_nic_tags;  ///< Absent until tags are reported.
  std::vector<std::string> nic_tags;
  std::optional<std::set<std::string>> reported_nic_tags;
  std::optional<Uuid> server_uuid;
  bool uuid_mismatch = false;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(DeclaredBond, FIELD(aggr_name), FIELD(lacp_mode), FIELD(member_macs));
CORVEL_RECORD(DeclaredRow, FIELD(address), FIELD(bond), FIELD(boot_state), FIELD(canonical_mac),
              FIELD(cn_state), FIELD(declared_serial), FIELD(declared_server_uuid),
              FIELD(extra_aggrs), FIELD(extra_nics), FIELD(hostname), FIELD(missing_nic_tags),
              FIELD(nic_tags), FIELD(reported_nic_tags), FIELD(server_uuid), FIELD(uuid_mismatch));

namespace {

using TagsByCn = std::map<Uuid, std::set<std::string>>;

struct LiveState {
  std::vector<admin::BootRecord> records;
  std::vector<admin::CnView> cns;
  TagsByCn tags;
};

template <class Item>
struct Readable {
  std::vector<Item> items;
  bool whole = true;
};

/// The items of every page up to the first request that fails, which is told on standard error
/// with `consequence`: the roster still stands without those items. Only the guard fails the walk.
template <class Item, class Listing>
Result<Readable<Item>> readable_items(Listing listing, std::string what,
                                      std::string_view consequence) {
  Readable<Item> read;
  const auto keep = [&](std::vector<Item>& page) {
    read.items.insert(read.items.end(), page.begin(), page.end());
    return client::Walk::Continue;
  };
  const Result<> walk =
      listing.limit(PAGE_SIZE).each_page(keep, guarded("cn_boot_declared", std::move(what)));
  if (!walk && !walk.error().find<client::ApiCallError>()) return walk.error();
  if (!walk) {
    eprintln("warning: {}; {}", walk.error().joined(), consequence);
    read.whole = false;
  }
  return read;
}

/// Without every tag name a provided tag could not be told from a missing one, so then no CN's
/// tags are reported, rather than each shown as missing.
Result<TagsByCn> reported_tags(const Client& client) {
  const auto tags = TRY(readable_items<admin::NicTag>(
      client.nic_tag_list(), "list NIC tags", "NIC tags are not compared with the declaration"));
  if (!tags.whole) return TagsByCn{};
  std::map<Uuid, std::string> names;
  for (const auto& tag : tags.items) names[tag.id] = tag.name;

  TagsByCn reported;
  const auto inventories = TRY(
      readable_items<admin::CnNicTagInventory>(client.cn_nic_tag_list(), "list the NIC tags of CNs",
                                               "the NIC tags of the CNs not listed are unknown"));
  for (const auto& node : inventories.items) {
    std::set<std::string> provided;
    for (const auto& provision : node.provides) {
      if (names.contains(provision.nic_tag)) provided.insert(names[provision.nic_tag]);
    }
    reported[node.cn] = std::move(provided);
  }
  return reported;
}

struct DeclaredTag {
  std::string name;
  std::optional<std::string> link;  ///< The extra bond or NIC; absent for the admin link.

  std::string to_string() const { return link ? fmt::format("{}@{}", name, *link) : name; }
};

/// The tags that a node declares beyond "admin".
std::vector<DeclaredTag> extra_tags(const DeclaredRow& row) {
  std::vector<DeclaredTag> tags;
  for (const auto& name : row.nic_tags) tags.push_back({name});
  for (const auto& bond : row.extra_aggrs) {
    for (const auto& entry : bond.nic_tags) tags.push_back({entry.tag, bond.aggr_name});
  }
  for (const auto& nic : row.extra_nics) {
    for (const auto& entry : nic.nic_tags) tags.push_back({entry.tag, nic.mac});
  }
  return tags;
}

std::vector<std::string> tags_not_reported(const DeclaredRow& row,
                                           const std::set<std::string>& reported) {
  std::vector<std::string> expected{"admin"};
  for (const auto& tag : extra_tags(row)) expected.push_back(tag.name);
  std::erase_if(expected, [&](const std::string& name) { return reported.contains(name); });
  return expected;
}

DeclaredRow as_declared(const admin::DeclaredBootNode& node) {
  DeclaredRow row{
      .declared_serial = node.match_serial,
      .declared_server_uuid = node.match_server_uuid,
      .extra_aggrs = node.extra_aggrs,
      .extra_nics = node.extra_nics,
      .hostname = node.hostname,
  };
  const auto& macs = node.member_macs;
  if (!macs.empty()) row.canonical_mac = macs.front();
  if (macs.size() >= 2) row.bond = DeclaredBond{node.aggr_name, node.lacp_mode, macs};
  for (const auto& entry : node.nic_tags) row.nic_tags.push_back(entry.tag);
  return row;
}

DeclaredRow row_of(const admin::DeclaredBootNode& node, const LiveState& live) {
  auto row = as_declared(node);

  const auto record =
      std::ranges::find_first_of(live.records, node.member_macs, {}, &admin::BootRecord::mac);
  if (record == live.records.end()) return row;
  row.boot_state = record->state;
  row.address = record->address;
  row.server_uuid = record->server_uuid;
  if (!row.server_uuid) return row;

  const Uuid id = *row.server_uuid;
  row.uuid_mismatch = node.match_server_uuid.value_or(id) != id;
  const auto cn = std::ranges::find(live.cns, id, &admin::CnView::server_uuid);
  if (cn != live.cns.end()) row.cn_state = cn->state;
  if (live.tags.contains(id)) {
    row.reported_nic_tags = live.tags.at(id);
    row.missing_nic_tags = tags_not_reported(row, *row.reported_nic_tags);
  }
  return row;
}

std::string bond_cell(const DeclaredRow& row) {
  if (!row.bond) return "-";
  const auto& [name, mode, members] = *row.bond;
  return fmt::format("{}/{} x{}", name, mode, members.size());
}

std::string tags_seen_cell(const DeclaredRow& row) {
  if (!row.missing_nic_tags) return "-";
  if (row.missing_nic_tags->empty()) return "ok";
  return fmt::format("missing:{}", join(*row.missing_nic_tags, ","));
}

std::string server_uuid_cell(const DeclaredRow& row) {
  const auto& declared = row.declared_server_uuid;
  if (row.uuid_mismatch) return fmt::format("{} (declared {})", *row.server_uuid, *declared);
  if (!row.server_uuid && declared) return fmt::format("{} (declared)", *declared);
  return text_or(row.server_uuid, "-");
}

void print_roster(const std::vector<DeclaredRow>& rows) {
  constexpr std::string_view LINE = "{:12}  {:17}  {:16}  {:18}  {:12}  {:15}  {:14}  {:12}  {}";
  println(LINE, "HOSTNAME", "CANONICAL_MAC", "BOND", "EXTRA_TAGS", "BOOT", "ADDRESS", "CN_STATE",
          "TAGS_SEEN", "SERVER_UUID");

  size_t seen = 0;
  size_t unexpected = 0;
  for (const auto& row : rows) {
    const auto tags = extra_tags(row);
    println(LINE, text_or(row.hostname, "-"), text_or(row.canonical_mac, "-"), bond_cell(row),
            tags.empty() ? "-" : join(tags, ","), text_or(row.boot_state, "not seen"),
            text_or(row.address, "-"), text_or(row.cn_state, "-"), tags_seen_cell(row),
            server_uuid_cell(row));
    seen += row.boot_state.has_value();
    unexpected += row.uuid_mismatch;
  }

  auto summary =
      fmt::format("{} declared, {} seen, {} not yet seen", rows.size(), seen, rows.size() - seen);
  if (unexpected > 0) {
    summary += fmt::format(
        "; WARNING: {} enrolled under a server uuid the declaration did not expect", unexpected);
  }
  println();
  println("{}", summary);
}

Result<> cn_boot_declared(Context& ctx) {
  auto client = TRY(ctx.client());
  const auto nodes = TRY(read_boot_policy(client)).declared_nodes;
  LiveState live;
  live.records = TRY(read_boot_records(client));
  live.cns = TRY(client.cn_list().limit(PAGE_SIZE).all_items(guarded("all_cns", "cn list")));
  if (nodes.empty()) {
    println("{}", NO_DECLARED_NODES);
    return {};
  }
  live.tags = TRY(reported_tags(client));

  std::vector<DeclaredRow> rows;
  for (const auto& node : nodes) rows.push_back(row_of(node, live));
  if (!TRY(emit(ctx.output, rows))) print_roster(rows);
  return {};
}

}  // namespace

constinit const Command CN_BOOT_DECLARED = command<cn_boot_declared>(
    "declared",
    "The answers-declared node roster joined with live state: which declared machines have "
    "netbooted, enrolled, or not shown up yet");

}  // namespace corveladm::commands
