#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/commands/nodes/boot.hpp"
#include "corveld-store/compute/boot_projection.hpp"

namespace corveladm::commands {

/// Every declared node is counted in exactly one of the five outcomes.
struct BootConvergeReport {
  uint64_t declared = 0;
  std::vector<std::string> restamped;
  uint64_t unchanged = 0;
  uint64_t not_seen = 0;
  uint64_t unstamped = 0;
  uint64_t no_member_macs = 0;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(BootConvergeReport, FIELD(declared), FIELD(restamped), FIELD(unchanged),
              FIELD(not_seen), FIELD(unstamped), FIELD(no_member_macs));

namespace {

using admin::BootRecord;
using admin::DeclaredBootNode;
using admin::NetworkingSpec;

/// A record read into the store's type of the same name, through its JSON form.
template <class To, class From>
Result<To> through_json(const From& from) {
  return record::from_value<To>(record::to_value(from));
}

/// The recorded networking with the declaration laid over it, if that changes anything; the
/// store's drift rule decides.
Result<std::optional<NetworkingSpec>> declared_networking_drift(const DeclaredBootNode& node,
                                                                const NetworkingSpec& recorded) {
  const auto declared = TRY(through_json<store::DeclaredBootNode>(node).context(
      "read the declared node {}", node.member_macs.front()));
  const auto current = TRY(through_json<store::NetworkingSpec>(recorded).context(
      "read the networking of boot record {}", node.member_macs.front()));
  const auto wanted = TRY(store::declared_networking_drift(declared, current));
  if (!wanted) return std::nullopt;
  return TRY(through_json<NetworkingSpec>(*wanted));
}

Result<BootConvergeReport> converge_declared_boot_records(const Client& client) {
  const auto nodes = TRY(read_boot_policy(client)).declared_nodes;
  const auto records = TRY(read_boot_records(client));

  BootConvergeReport report{.declared = nodes.size()};
  for (const auto& node : nodes) {
    if (node.member_macs.empty()) {
      ++report.no_member_macs;
      continue;
    }

    const auto& mac = node.member_macs.front();
    const auto record = std::ranges::find(records, mac, &BootRecord::mac);
    if (record == records.end()) {
      ++report.not_seen;
    } else if (!record->networking) {
      ++report.unstamped;
    } else if (const auto wanted = TRY(declared_networking_drift(node, *record->networking))) {
      auto request = client.cn_boot_update().mac(mac).body({.networking = wanted});
      TRY(request.send().context("re-stamp boot record {}", mac));
      report.restamped.push_back(node.hostname ? fmt::format("{} ({})", mac, *node.hostname) : mac);
    } else {
      ++report.unchanged;
    }
  }
  return report;
}

void print_report(const BootConvergeReport& report) {
  if (report.declared == 0) return println("{}", NO_DECLARED_NODES);

  if (!report.restamped.empty()) {
    println("re-stamped {} record(s); each lands its declared networking at its next netboot:",
            report.restamped.size());
    for (const auto& label : report.restamped) println("  {}", label);
  }

  auto summary = fmt::format(
      "{} declared, {} re-stamped, {} unchanged, {} not yet seen, {} seen but not yet stamped",
      report.declared, report.restamped.size(), report.unchanged, report.not_seen,
      report.unstamped);
  if (report.no_member_macs > 0) {
    summary += fmt::format("; WARNING: {} declared with no member macs", report.no_member_macs);
  }
  println("{}", summary);
}

Result<> cn_boot_converge(Context& ctx) {
  TRY(ctx.output.format());
  const auto report = TRY(converge_declared_boot_records(TRY(ctx.client())));
  if (!TRY(emit(ctx.output, report))) print_report(report);
  return {};
}

}  // namespace

constinit const Command CN_BOOT_CONVERGE = command<cn_boot_converge>(
    "converge",
    "Re-stamp declared networking (hostname, bond, nic tags) onto live boot records that enrolled "
    "before the declaration changed; each lands it at its next netboot. Admission stamps only "
    "once, so this is how a widened declaration reaches existing CNs");

}  // namespace corveladm::commands
