// The table and show layouts of compute nodes, their boot records and staged platform images.
#pragma once

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

using CnLabels = std::map<std::string, std::string>;

/// A node's record together with its traits and labels, which the API keeps apart.
struct CnRow {
  admin::CnView cn;
  store::Traits traits;
  CnLabels labels;
  CORVEL_DESCRIBED;
};

extern const View<CnRow> CN;
extern const View<admin::LegacyCnSummary> LEGACY_CN;
extern const View<admin::BootRecord> BOOT_RECORD;
extern const View<admin::PiStageRequest> PI_STAGING;

Fields cn_show(const admin::CnView& cn);

/// "missing (3f2a9c1e): no space left"
std::string gateway_image_cell(const admin::GatewayImageSeed& seed);

/// "image-build=true rack=r1"; empty for no labels.
std::string labels_text(const CnLabels& labels);

}  // namespace corveladm::views
