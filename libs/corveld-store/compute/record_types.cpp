#include "corveld-store/compute/record_types.hpp"

#include "corveld-store/compute/gateway_image.hpp"
#include "corveld-store/compute/platform_image.hpp"

namespace corvel::store {

std::span<const RecordType> compute_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<GatewayImageState>("GatewayImageState"),
      listed<ResolvedPi>("ResolvedPi"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
