// What one answers document changes against another, as lines for the operator:
//
//   ~ /network/mtu: 1500 -> 9000
//   - /dns/forwarders: ["10.0.0.2"]
//   + /dns/zone: "cloud.example"
#pragma once

#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

/// Objects are compared member by member, and everything else as a whole. Within an object,
/// additions follow removals and changes. Long values are cut short.
std::vector<std::string> diff_lines(const record::Value& before, const record::Value& after);

}  // namespace corveladm::intent
