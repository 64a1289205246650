// Outcomes as text, so that a table of cases can say what each must give.
#pragma once

#include <string>

#include "corvel-base/result.hpp"

namespace corvel::dorva {

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

}  // namespace corvel::dorva
