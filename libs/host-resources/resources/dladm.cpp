/*
 * Plans link aggregations and VNICs as links that are either there or not. Each plan asks the host
 * whether the link exists and hands `presence_plan` that answer with the calls that create and
 * delete it; ports, mode and underlying link are used for creating, not compared. Waiting for LACP
 * is a separate call that the plan does not make.
 */
#include "host-resources/resources/dladm.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "host-resources/resources/presence.hpp"

namespace host_resources::resources {

// Mode `active` with ports `net0` and `net1` gives `create-aggr -t -L active -l net0 -l net1
// NAME`. The `-t` makes the link temporary, so it does not outlive a reboot.
std::vector<std::string> aggr_create_args(std::string_view name, std::string_view lacp_mode,
                                          const std::vector<std::string>& ports) {
  std::vector<std::string> args = {"create-aggr", "-t", "-L", std::string(lacp_mode)};
  for (const auto& port : ports) {
    args.emplace_back("-l");
    args.push_back(port);
  }
  args.emplace_back(name);
  return args;
}

PortSync parse_port_sync(std::string_view text) {
  PortSync ports;
  for (const auto line : corvel::split(text, "\n")) {
    const auto halves = corvel::split_once(corvel::trim(line), ":");
    // `net0:yes` gives true, but `net0: yes` gives false, since only the ends of the line are
    // trimmed.
    if (halves) ports.emplace_back(std::string(halves->first), halves->second == "yes");
  }
  return ports;
}

Result<> AggrResource::wait_for_sync(corvel::Duration timeout, corvel::Duration interval) const {
  if (lacp_mode == "off") return {};
  auto& time = clock ? *clock : corvel::system_clock();
  const auto deadline = time.monotonic() + timeout;
  for (;;) {
    const auto status = TRY(host->aggr_port_sync(name));
    std::vector<std::string_view> pending;
    // A port missing from the report is as pending as one reported out of sync.
    for (const auto& port : ports)
      if (std::ranges::find(status, std::pair(port, true)) == status.end()) pending.push_back(port);
    if (pending.empty()) return {};
    // Tested after looking, so even a zero timeout looks once. With a timeout of 10s and an
    // interval of 4s, the looks fall at about 0, 4, 8 and 12s, and the last one fails.
    if (time.monotonic() >= deadline)
      return corvel::fail(
          "aggregate {}: LACP did not report {} in sync within {}s; check the switch ports' "
          "LACP configuration",
          name, corvel::join(pending, ", "), corvel::whole_seconds(timeout));
    time.sleep(interval);
  }
}

Result<std::vector<ChangeSet>> AggrResource::plan(bool teardown, bool apply,
                                                  std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("aggr", name, teardown);
  const bool exists = TRY(host->aggr_exists(name));
  return presence_plan(
      std::move(set), teardown, apply, name, exists,
      [&] { return host->aggr_create(name, lacp_mode, ports); },
      [&] { return host->aggr_delete(name); });
}

Result<std::vector<ChangeSet>> VnicResource::plan(bool teardown, bool apply,
                                                  std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("vnic", name, teardown);
  const bool exists = TRY(host->vnic_exists(name));
  return presence_plan(
      std::move(set), teardown, apply, name, exists, [&] { return host->vnic_create(name, link); },
      [&] { return host->vnic_delete(name); });
}

}  // namespace host_resources::resources
