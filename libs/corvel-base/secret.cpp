/*
 * Overwrites a secret's memory when the object is destroyed.
 */
#include "corvel-base/secret.hpp"

#include <cstring>

namespace corvel {

Secret::~Secret() {
  // Grown to its capacity, so that bytes past the current length go too.
  value_.resize(value_.capacity());
  ::explicit_bzero(value_.data(), value_.size());
}

}  // namespace corvel
