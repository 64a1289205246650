// The claim code and the poll token of an enrolling compute node, each drawn until it is one that
// no node holds. The caller holds the write lock and records the value in the same step, gives
// the frame's random bytes and says, through `taken`, whether its index holds a candidate.
//
//   const RandomBytes random = [&](size_t count) { return frame_.random_bytes(count); };
//   std::string code = mem_unique_claim_code(random, [&](std::string_view candidate) {
//     return cns.cn_by_claim_code.contains(candidate);
//   });
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "corveld-store/base/claim_code.hpp"

namespace corvel::store::mem {

/// Whether a node holds this value already.
using CodeTaken = std::function<bool(std::string_view)>;

/// At most 16 candidates are looked up; when all of them are taken the 17th is given as it is,
/// so a store whose codes are nearly all taken may hand one out twice.
std::string mem_unique_claim_code(const RandomBytes& random, const CodeTaken& taken);
std::string mem_unique_poll_token(const RandomBytes& random, const CodeTaken& taken);

}  // namespace corvel::store::mem
