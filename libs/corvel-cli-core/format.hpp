// The small texts in which every command shows sizes, times, ids and what a server said.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-client-core/named.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::cli {

/// "512B", "1.5KiB", "10GiB".
std::string human_bytes(uint64_t bytes);

/// The moment of the first call, so that all the ages of one run are measured alike.
Time now();

/// How long ago, in one unit and rounded down: "3h". The future is "0s".
std::string age(Time then, Time now);

/// A span in at most two units: "2m5s".
std::string took(int64_t seconds);

/// "2026-01-31" and "2026-01-31T08:00:00Z".
std::string pubdate(Time time);
std::string rfc3339s(Time time);

constexpr std::string_view yes_no(bool value) {
  return value ? "yes" : "no";
}

using client::short_id;
using corvel::scrub;

/// The value as JSON output spells it: the bare name of a member, compact JSON for a union.
std::string wire(record::AnyRef value);

}  // namespace corvel::cli
