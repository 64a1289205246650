// Fills a record member by member, and refuses to finish while a required one is unset.
//
//   auto vpc = TRY(Builder<NewVpc>().set(&NewVpc::name, "web").build());
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::record {

namespace detail {
Result<> check_supplied(AnyRef record, std::span<const size_t> offsets);
}

template <class T>
class Builder {
 public:
  Builder() = default;

  /// A builder with every member set.
  Builder(T record) : record_(std::move(record)), is_complete_(true) {}

  template <class M>
  Builder& set(M T::* member, std::type_identity_t<M> value) {
    M& place = record_.*member;
    place = std::move(value);
    supplied_.push_back(reinterpret_cast<char*>(&place) - reinterpret_cast<char*>(&record_));
    return *this;
  }

  /// Fails with "no value supplied for name", for the first such member of the table.
  Result<T> build() const {
    if (!is_complete_) TRY(detail::check_supplied(record_, supplied_));
    return record_;
  }

 private:
  T record_{};
  std::vector<size_t> supplied_;
  bool is_complete_ = false;
};

}  // namespace corvel::record
