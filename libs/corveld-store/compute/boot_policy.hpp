// The site-wide boot policy, a singleton: whether compute nodes on the admin DHCP segment may
// enrol by themselves and which, the nodes the setup answers declared, what enrolling nodes boot,
// the pool they are addressed from, and the platform images the booter keeps staged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

/// One allowlist entry of auto-enrolment.
struct AllowEntry {
  /// Matched without regard to ASCII case.
  struct ServiceTag {
    std::string value;
    CORVEL_DESCRIBED;
  };
  /// A canonical MAC prefix, matched byte for byte.
  struct MacPrefix {
    std::string value;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(AllowEntry, ServiceTag, MacPrefix);
};

/// The default link name of a declared node's admin bond.
inline constexpr std::string_view DEFAULT_AGGR_NAME = "aggr0";
std::string default_aggr_name();

/// A node that the setup answers declared. The first member MAC is its boot identity; a single
/// member declares an unbonded node, which still carries its roster identity and extra tags.
struct DeclaredBootNode {
  std::vector<std::string> member_macs;
  std::string lacp_mode;
  std::string aggr_name{DEFAULT_AGGR_NAME};
  std::optional<std::string> hostname;
  /// Selectors, never proofs of identity: admission neither matches nor gates on them.
  std::optional<Uuid> match_server_uuid;
  std::optional<std::string> match_serial;
  std::vector<CnNicTag> nic_tags;
  std::vector<DeclaredExtraAggr> extra_aggrs;
  std::vector<DeclaredExtraNic> extra_nics;
  CORVEL_DESCRIBED;
};

struct BootPolicy {
  bool auto_enroll = true;
  std::vector<AllowEntry> allowlist;
  std::vector<DeclaredBootNode> declared_nodes;
  std::optional<std::string> enrollment_pi;
  std::vector<std::string> enrollment_kernel_args;
  std::optional<CnBootNetwork> admin_network;
  std::vector<PiStageRequest> pi_staging;
  CORVEL_DESCRIBED;

  /// Whether a booting server may enrol without an operator. The MAC is compared byte for byte,
  /// so it is passed canonical.
  bool allows_auto_enroll(std::string_view mac, std::optional<std::string_view> service_tag) const;
};

/// The one check a whole policy passes before it is stored; the first violation, in a fixed
/// walking order, is the store's conflict.
Result<> validate_boot_policy(const BootPolicy& policy);

}  // namespace corvel::store
