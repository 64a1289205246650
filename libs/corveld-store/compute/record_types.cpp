#include "corveld-store/compute/record_types.hpp"

#include "corveld-store/compute/gateway_image.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/compute/traits.hpp"

namespace corvel::store {

std::span<const RecordType> compute_record_types() {
  static constexpr RecordType types[] = {
      listed<GatewayImageState>("GatewayImageState"),
      listed<ResolvedPi>("ResolvedPi"),
      listed<TraitValue>("TraitValue"),
  };
  return types;
}

}  // namespace corvel::store
