// The fake tools' state, for a test that runs inside the stand-in host (a `<lib>-host-test`).
//
// Each call changes or reads the state under the lock that the tools take, so it is safe while
// the code under test runs them. Outside the stand-in every call fails the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvel::testing {

/// Replaces one top-level key of the state: `set_fake_state("disks", R"({"c1t0d0": {}})")`.
void set_fake_state(std::string_view key, std::string_view json);

/// The next `times` calls of `tool` whose argv begins with `prefix` end as said.
struct FakeFault {
  std::string tool;
  std::vector<std::string> prefix;
  int times = 1;
  int code = 1;
  std::string stdout_text;
  std::string stderr_text;
  double sleep_seconds = 0;
  int signal = 0;
  bool binary = false;  ///< Bytes that are not UTF-8 after each stream's text.
};
void fail_fake(const FakeFault& fault);

/// The argv of every call of `tool` so far, each as a JSON array.
std::vector<std::string> fake_calls(std::string_view tool);

}  // namespace corvel::testing
