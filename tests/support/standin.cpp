#include "support/standin.hpp"

#include <gtest/gtest.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"

namespace corvel::testing {
namespace {

/// A JSON string of plain text, which is all the fake's fields hold.
std::string json_string(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      json += fmt::format("\\u{:04x}", c);
    } else {
      json += c;
    }
  }
  return json + '"';
}

std::string control(std::vector<std::string> args) {
  const auto home = nonempty_env_var("CORVEL_FAKE_HOME");
  if (!home) {
    ADD_FAILURE() << "not inside the stand-in host: CORVEL_FAKE_HOME is not set";
    return "";
  }
  args.insert(args.begin(), {"/usr/bin/python3", *home + "/control.py"});
  const auto run = run_process({.argv = args, .timeout = 60s});
  if (!run || !run->status.success()) {
    ADD_FAILURE() << "the fake's control failed: " << (run ? run->err : run.error().message());
    return "";
  }
  return run->out;
}

}  // namespace

void set_fake_state(std::string_view key, std::string_view json) {
  control({"set", std::string(key), std::string(json)});
}

void fail_fake(const FakeFault& fault) {
  const auto prefix =
      join(fault.prefix, ",", [](const std::string& word) { return json_string(word); });
  control({"fail", fmt::format(R"({{"tool":{},"prefix":[{}],"times":{},"code":{},"stdout":{},)"
                               R"("stderr":{},"sleep":{},"signal":{},"binary":{}}})",
                               json_string(fault.tool), prefix, fault.times, fault.code,
                               json_string(fault.stdout_text), json_string(fault.stderr_text),
                               fault.sleep_seconds, fault.signal, fault.binary)});
}

std::vector<std::string> fake_calls(std::string_view tool) {
  std::vector<std::string> calls;
  for (const auto line : lines(control({"calls", std::string(tool)}))) calls.emplace_back(line);
  return calls;
}

}  // namespace corvel::testing
