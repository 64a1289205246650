#include "corveld-store/net/record_types.hpp"

#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

std::span<const RecordType> net_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<CnNicTag>("CnNicTag"),
      listed<DeclaredExtraAggr>("DeclaredExtraAggr"),
      listed<DeclaredExtraNic>("DeclaredExtraNic"),
      listed<CnAggregation>("CnAggregation"),
      listed<NetworkingSpec>("NetworkingSpec"),
      listed<CnBootNetwork>("CnBootNetwork"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
