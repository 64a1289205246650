// What a node's agent may do to its record: announce itself over the boot bus, which refreshes a
// known node, and refresh its registration with its bound credential, which completes a setup
// whose credential has been handed over.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/cn.hpp"

namespace corvel::store {

/// A disabled node may not announce itself.
Result<> check_kesh_announcement(const Cn& cn);

/// A known node's announcement: one awaiting setup takes the reported host name and address;
/// every node takes the (scrubbed) sysinfo and is seen at `now`.
void apply_kesh_announcement(Cn& cn, std::string hostname, std::optional<Ipv4Addr> admin_ip,
                             record::Value sysinfo, Time now);

/// Refused unless the node is approved, or setting up with its credential handed over.
Result<> check_registration_refresh(const Cn& cn);

/// What a refresh reports. An absent address or console field clears it.
struct CnRefresh {
  std::string hostname;
  std::optional<Ipv4Addr> admin_ip;
  record::Value sysinfo;
  std::optional<uint16_t> console_port;
  std::optional<TicketKey> console_key;
};

/// The refreshed record; whether the refresh completed the node's setup.
bool apply_registration_refresh(Cn& cn, CnRefresh refresh, Time now);

}  // namespace corvel::store
