#include "corveld-store/control/record_types.hpp"

#include "corveld-store/control/settings.hpp"

namespace corvel::store {

std::span<const RecordType> control_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<Settings>("Settings"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
