#include "corveld-store/base/record_types.hpp"

#include "corveld-store/base/limits.hpp"
#include "corveld-store/base/load_balancer_state.hpp"
#include "corveld-store/base/sandbox_state.hpp"

namespace corvel::store {

std::span<const RecordType> base_record_types() {
  static constexpr RecordType types[] = {
      listed<Dimension>("Dimension"),       listed<Limit>("Limit"),
      listed<LimitSource>("LimitSource"),   listed<LoadBalancerState>("LoadBalancerState"),
      listed<SandboxState>("SandboxState"),
  };
  return types;
}

}  // namespace corvel::store
