// The rows of a whole-fleet update's plan and verify tables, which the update fills and `views`
// lays out.
#pragma once

#include <string>

#include "corvel-record/described.hpp"

namespace corveladm::release {

/// One line of the update plan.
struct PlanRow {
  std::string component;
  std::string location;
  std::string now;
  std::string target;
  std::string impact;
  CORVEL_DESCRIBED;
};

/// One line of the verify table.
struct ResultRow {
  std::string node;
  std::string agent;
  std::string online;
  std::string seen;
  std::string result;
  CORVEL_DESCRIBED;
};

}  // namespace corveladm::release
