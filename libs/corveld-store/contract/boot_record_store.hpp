// How compute nodes netboot: one boot record per admin-network MAC, the site boot policy, and the
// binding of an enrolled MAC to its server. Every MAC argument may come in any form that
// `canonical_mac` reads; a read or a boot report of a declared bond's member reaches the record
// of the bond's first MAC.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/compute/boot_record.hpp"

namespace corvel::store {

class BootRecordStore {
 public:
  virtual ~BootRecordStore();

  virtual Result<BootRecord> get_cn_boot(std::string_view mac) = 0;
  /// Every record; refused above the scan limit.
  virtual Result<std::vector<BootRecord>> list_cn_boots() = 0;
  /// The enrolled record bound to the server.
  virtual Result<BootRecord> get_cn_boot_by_server(const Uuid& server_uuid) = 0;

  /// The operator's change of the record under exactly this MAC; a server uuid binds an
  /// enrolling record and enrolls it.
  virtual Result<BootRecord> update_cn_boot(std::string_view mac, BootRecordUpdate update) = 0;
  /// The booter's report that the node netbooted at `at`, with the image it booted.
  virtual Result<BootRecord> report_cn_booted(std::string_view mac, std::optional<std::string> pi,
                                              Time at) = 0;
  virtual Result<BootRecord> set_cn_boot_mode(std::string_view mac, BootMode mode) = 0;

  // Enrolment: discovery, the operator's or the policy's admission, retirement and return.

  /// Creates the node's record as discovered, or refreshes the provenance the report carries.
  virtual Result<BootRecord> report_cn_boot_discovered(std::string_view mac,
                                                       BootProvenance provenance, Time now) = 0;
  virtual Result<BootRecord> authorize_cn_boot(std::string_view mac) = 0;
  /// Admits a discovered record that the policy allows, with an admin address from the policy's
  /// pool: none when the policy does not allow it, the record unchanged when it is past
  /// discovery.
  virtual Result<std::optional<BootRecord>> auto_admit_cn_boot(std::string_view mac) = 0;
  virtual Result<BootRecord> decommission_cn_boot(std::string_view mac) = 0;
  virtual Result<BootRecord> reactivate_cn_boot(std::string_view mac) = 0;

  /// The stored policy, or the default one while none is stored.
  virtual Result<BootPolicy> get_cn_boot_policy() = 0;
  /// Replaces the policy whole, once it passes `validate_boot_policy`.
  virtual Result<BootPolicy> put_cn_boot_policy(BootPolicy policy) = 0;
};

}  // namespace corvel::store
