// Whether a compute node holds the gateway image that the platform's relay zones run. A relay
// placed where it is missing first waits for a download.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::store {

enum class GatewayImageState {
  Present,
  Missing,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(GatewayImageState);

}  // namespace corvel::store
