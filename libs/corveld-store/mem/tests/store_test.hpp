// What every test of the store's families shares: fixed ids, the text of a refusal, a store in
// the checked mode over a steered clock and a scripted source of random bytes, a guard that an
// operation left the state as it was, and the contract's listing of its operations.
//
//   class VpcTest : public StoreTest {};
//   TEST_F(VpcTest, ATakenNameIsRefused) {
//     EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(net().create_vpc(...)), "name taken: web"));
//   }
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/mem_store.hpp"

namespace corvel::store::mem {

/// A fixed id for a test: `lead` sets a test file's ids apart from another's, `n` numbers them.
inline Uuid test_id(uint8_t lead, uint8_t n) {
  Uuid made;
  made.bytes[0] = lead;
  made.bytes[15] = n;
  return made;
}

/// The `StoreError` text of a refusal, "accepted" for a success, or the error's message when it
/// carries no `StoreError`.
inline std::string store_text(const Error& error) {
  const auto* cause = error.find<StoreError>();
  return cause ? cause->to_string() : "not a store error: " + error.message();
}
template <class T>
std::string store_text(const Result<T>& result) {
  return result ? "accepted" : store_text(result.error());
}

/// Random bytes as a test scripts them: each draw takes the next scripted string whole, and with
/// none left gives bytes that differ from every earlier draw's, so that a store's own draws (its
/// maps' keys, new ids) need no script. A scripted string must be as long as the draw.
class ScriptedRandom {
 public:
  void script(std::deque<std::string> draws) {
    const std::scoped_lock lock(mutex_);
    draws_ = std::move(draws);
  }
  RandomSource source() {
    return [this](size_t count) { return draw(count); };
  }

 private:
  std::string draw(size_t count) {
    const std::scoped_lock lock(mutex_);
    if (!draws_.empty()) {
      std::string next = std::move(draws_.front());
      draws_.pop_front();
      EXPECT_EQ(next.size(), count) << "a scripted draw of the wrong length";
      next.resize(count);
      return next;
    }
    // The draw's number leads, most significant byte first, so that no two draws repeat: a
    // uuid's version and variant bits fall after its first six bytes, and a draw shorter than
    // the number (a MAC's six bytes) takes its low bytes.
    ++draws_made_;
    std::string bytes(count, '\0');
    const size_t lead = std::min<size_t>(count, 8);
    for (size_t at = 0; at < count; ++at) {
      bytes[at] = at < lead ? static_cast<char>(draws_made_ >> (8 * (lead - 1 - at)))
                            : static_cast<char>(++counter_);
    }
    return bytes;
  }

  std::mutex mutex_;
  std::deque<std::string> draws_;
  uint64_t draws_made_ = 0;
  uint8_t counter_ = 0;
};

/// A checked store over a steered clock and scripted randomness.
class StoreTest : public testing::Test {
 protected:
  ManualClock clock{Time::from_unix(1'700'000'000)};
  ScriptedRandom random;
  MemStore store{clock, random.source(), {.checked = true}};
};

/// Whether `run` left the whole state as it found it.
inline testing::AssertionResult unchanged(MemStore& store, const std::function<void()>& run) {
  const Inner before = store.snapshot();
  run();
  if (store.snapshot() == before) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the state changed";
}

/// The operations that `tools/store-ops` reads in the contract's headers, one a line after their
/// interface: "JobStore::job_queue_seq". A run of the tool that fails fails the test and lists
/// none.
inline std::vector<std::string> listed_store_operations() {
  using namespace std::chrono_literals;
  const auto run = run_process({.argv = {"/usr/bin/python3", STORE_OPS}, .timeout = 60s});
  EXPECT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  std::vector<std::string> listed;
  if (!run) return listed;
  for (const auto& line : split(run->out, "\n")) {
    if (!line.empty()) listed.emplace_back(line);
  }
  return listed;
}

using OperationNames = std::set<std::string, std::less<>>;

/// The names of the operations listed under `interface` ("ClusterStore").
inline OperationNames listed_under(std::string_view interface) {
  const std::string prefix = std::string(interface) + "::";
  OperationNames names;
  for (const std::string& line : listed_store_operations()) {
    if (line.starts_with(prefix)) names.emplace(line.substr(prefix.size()));
  }
  return names;
}

/// Those of `names` that the listing lacks under `interface`, for a family that names some of its
/// operations and not all.
inline std::vector<std::string> unlisted(std::string_view interface,
                                         std::initializer_list<std::string_view> names) {
  const auto listed = listed_under(interface);
  std::vector<std::string> missing;
  for (const std::string_view name : names) {
    if (!listed.contains(name)) missing.emplace_back(name);
  }
  return missing;
}

}  // namespace corvel::store::mem

/// Runs the statements and expects the store's state to be as it was before them.
#define EXPECT_UNCHANGED(store, ...) \
  EXPECT_TRUE(::corvel::store::mem::unchanged((store), [&] { __VA_ARGS__; }))
