// The boot-record family of the in-memory store, in `ComputeArea`: reads and the operator's and
// booter's writes of boot records, and the boot policy (boot_records.cpp); discovery, admission,
// decommission and reactivation (boot_enrolment.cpp).
#pragma once

#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemBootRecords final : public BootRecordStore {
 public:
  explicit MemBootRecords(Frame& frame) : frame_(frame) {}

  Result<BootRecord> get_cn_boot(std::string_view mac) override;
  Result<std::vector<BootRecord>> list_cn_boots() override;
  Result<BootRecord> get_cn_boot_by_server(const Uuid& server_uuid) override;
  Result<BootRecord> update_cn_boot(std::string_view mac, BootRecordUpdate update) override;
  Result<BootRecord> report_cn_booted(std::string_view mac, std::optional<std::string> pi,
                                      Time at) override;
  Result<BootRecord> set_cn_boot_mode(std::string_view mac, BootMode mode) override;
  Result<BootRecord> report_cn_boot_discovered(std::string_view mac, BootProvenance provenance,
                                               Time now) override;
  Result<BootRecord> authorize_cn_boot(std::string_view mac) override;
  Result<std::optional<BootRecord>> auto_admit_cn_boot(std::string_view mac) override;
  Result<BootRecord> decommission_cn_boot(std::string_view mac) override;
  Result<BootRecord> reactivate_cn_boot(std::string_view mac) override;
  Result<BootPolicy> get_cn_boot_policy() override;
  Result<BootPolicy> put_cn_boot_policy(BootPolicy policy) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
