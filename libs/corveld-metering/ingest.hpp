// The control plane's answer to one uploaded metering file, read by the uploading agent.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::metering {

/// `AlreadyAccepted`: an identical file was stored before, and the answer describes that one.
enum class MeteringIngestDisposition { Accepted, AlreadyAccepted, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringIngestDisposition);

struct MeteringIngestResponse {
  Uuid cn_uuid;  ///< The uploader, as the control plane authenticated it.
  Uuid file_id;
  std::string source_sha256;
  std::string summary_sha256;
  Time received_at;
  uint32_t stored_run_count = 0;
  MeteringIngestDisposition disposition{};
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
