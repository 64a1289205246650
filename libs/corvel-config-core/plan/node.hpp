// The part of a plan that is about this machine: its declaration, links, pools and addresses.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/node.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

// The name is a convention, so a plan carries its pool's name in `StoragePlan::pool`.
inline constexpr std::string_view ZONES_POOL = "zones";
inline constexpr std::string_view BOOT_POOL = "bpool";

/// In order of precedence.
enum class MatchedBy { ServerUuid, Serial, Mac, Unconditional };
CORVEL_DESCRIBED_ENUM(MatchedBy);

/// The tier as a sentence names it: "server uuid".
std::string_view label_of(MatchedBy tier);

// Every member is optional because the facts it comes from are: a machine may not report a serial
// number, for example.
struct MachineSummary {
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  std::optional<uint64_t> memory_mib;
  CORVEL_DESCRIBED;
};

enum class Provenance { Concrete, Selector, Aggregate };
CORVEL_DESCRIBED_ENUM(Provenance);

struct ResolvedNic {
  std::string link;
  std::optional<std::string> mac;
  std::optional<uint64_t> speed_mbps;
  // Optional, so that a binding without a known origin is not taken for Concrete, the first value.
  std::optional<Provenance> provenance;
  std::vector<std::string> members;
  std::optional<LacpMode> lacp;
  CORVEL_DESCRIBED;
};

enum class StorageAction { Adopt, Create };
CORVEL_DESCRIBED_ENUM(StorageAction);

struct PlannedVdev {
  std::string kind;
  std::vector<std::string> devices;
  CORVEL_DESCRIBED;
};

struct BootPoolPlan {
  std::string pool;
  std::vector<PlannedVdev> vdevs;
  CORVEL_DESCRIBED;
};

/// An adopted pool has only an action and a name.
struct StoragePlan {
  // Unset differs from Adopt, the first value, so an undecided action cannot pass for a decision
  // to keep a pool.
  std::optional<StorageAction> action;
  std::optional<std::string> pool;
  std::vector<PlannedVdev> vdevs;
  std::vector<std::string> spares;
  // Absent means unknown or not applicable, which is not the same as 0.
  std::optional<uint64_t> usable_bytes;
  std::optional<uint32_t> tolerates_disk_failures;
  std::optional<BootPoolPlan> boot;
  // A plain flag, unlike its neighbours: false also covers an adopted pool.
  bool bootable = false;
  CORVEL_DESCRIBED;
};

struct PlannedAddress {
  std::string ip;
  // The type admits values up to 255, so code that computes with the length has to mind the limit
  // of 32 for IPv4.
  uint8_t prefix_len = 0;
  std::optional<std::string> gateway;
  CORVEL_DESCRIBED;
};

struct NodePlan {
  std::optional<std::string> declaration_id;
  std::optional<MatchedBy> matched_by;
  std::optional<std::string> server_uuid;
  std::optional<std::string> hostname;
  std::optional<MachineSummary> machine;
  // A map keeps its keys unique and sorted, so the same bindings come out in the same order
  // whatever order they were added in. That matters for content that enters a hash.
  std::map<std::string, ResolvedNic> nics;
  std::optional<StoragePlan> storage;
  std::map<std::string, PlannedAddress> addresses;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
