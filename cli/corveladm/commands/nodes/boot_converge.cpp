#include "corvel-record/table.hpp"
#include "corveladm/commands/nodes/boot.hpp"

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

/// The recorded networking with the declaration laid over it, if that changes anything. Addressing
/// is never declared, and stays as recorded.
std::optional<NetworkingSpec> declared_networking_drift(const DeclaredBootNode& node,
                                                        const NetworkingSpec& recorded) {
  auto wanted = recorded;
  if (node.hostname) wanted.hostname = node.hostname;
  wanted.aggregation.reset();
  if (node.member_macs.size() >= 2) {
    wanted.aggregation = admin::CnAggregation{
        .lacp_mode = node.lacp_mode, .member_macs = node.member_macs, .name = node.aggr_name};
  }
  wanted.extra_nic_tags = node.nic_tags;
  wanted.extra_aggregations = node.extra_aggrs;
  wanted.extra_nic_links = node.extra_nics;

  if (wanted == recorded) return std::nullopt;
  return wanted;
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
    } else if (const auto wanted = declared_networking_drift(node, *record->networking)) {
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
