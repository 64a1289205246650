// The two steps with which the importer node's agent writes an image into its DorvaBlock image
// volume, and what each reports. The import relies on the file that the probe checked and kept.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct ImageStep {
  struct Probe {
    std::string source_url;
    std::string sha256;
    CORVEL_DESCRIBED;
  };
  struct Import {
    std::string source_url;
    std::string sha256;
    uint64_t guid = 0;        ///< Of the snapshot the probe reported.
    uint64_t size_bytes = 0;  ///< Of the volume the probe reported.
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ImageStep, Probe, Import);
};

struct ImageProbeResult {
  uint64_t size_bytes = 0;
  uint64_t guid = 0;
  CORVEL_DESCRIBED;
};

struct ImageImportResult {
  uint64_t written_bytes = 0;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
