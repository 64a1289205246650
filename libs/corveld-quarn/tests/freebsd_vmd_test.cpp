// The FreeBSD VM daemon's runtime record, its line splitter and its JSON log lines.
#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"
#include "corveld-quarn/backend/freebsd/vmd.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn::freebsd {
namespace {

TEST(Runtime, LivesUnderVarRunZones) {
  // The file name keeps the uuid's hyphens, unlike the virtual machine's name.
  EXPECT_EQ(runtime_path(Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8").value()),
            "/var/run/zones/6ba7b810-9dad-11d1-80b4-00c04fd430c8.json");
}

TEST(Runtime, ReadsTapsAndAnOptionalRuleset) {
  // An empty refusal marks a case that must parse. A ruleset that is absent or null reads as no
  // value, and 70000 is refused because the field holds 16 bits, up to 65535. The unknown key
  // "pid" is ignored. The record may also come as an array with taps first and ruleset second, but
  // then both elements must be there.
  const struct {
    std::string_view json;
    std::optional<uint16_t> ruleset;
    std::string_view refusal;
  } cases[] = {
      {R"({"taps":["tap0","tap1"]})", std::nullopt, ""},
      {R"({"taps":[],"ruleset":null,"pid":7})", std::nullopt, ""},
      {R"({"taps":[],"ruleset":65535})", 65535, ""},
      {R"([["tap0"],12])", 12, ""},
      {R"({"taps":[],"ruleset":70000})", std::nullopt, "70000"},
      {R"({"ruleset":1})", std::nullopt, "missing field `taps`"},
      {R"({"taps":[],"taps":[]})", std::nullopt, "duplicate field `taps`"},
      {R"([["tap0"]])", std::nullopt, "struct Runtime with 2 elements"},
      {R"("taps")", std::nullopt, "struct Runtime"},
      {R"({"taps":"tap0"})", std::nullopt, "invalid type"},
  };
  for (const auto& c : cases) {
    auto runtime = record::from_json<Runtime>(c.json);
    if (c.refusal.empty()) {
      ASSERT_TRUE(runtime) << c.json << ": " << runtime.error().message();
      EXPECT_EQ(runtime->ruleset, c.ruleset) << c.json;
    } else {
      ASSERT_FALSE(runtime) << c.json;
      EXPECT_TRUE(runtime.error().message().contains(c.refusal)) << runtime.error().message();
    }
  }
}

// A returned piece keeps its line feed, and an unfinished line waits for the next push: "cd" is
// held back and comes out as "cd\r\n". finish() is called on a moved splitter and hands over what
// is left, or nothing.
TEST(LineSplitter, CutsAtLineFeedsAndAt4096Bytes) {
  LineSplitter lines;
  EXPECT_EQ(lines.push("ab\ncd"), std::vector<std::string>{"ab\n"});
  EXPECT_EQ(lines.push(""), std::vector<std::string>{});
  EXPECT_EQ(lines.push("\r\n\n"), (std::vector<std::string>{"cd\r\n", "\n"}));
  EXPECT_EQ(std::move(lines).finish(), std::nullopt);

  LineSplitter long_line;
  // With no line feed in sight, the first 4096 of the 5000 bytes are cut off as one piece, and the
  // other 904 stay until finish().
  const auto chunks = long_line.push(std::string(5000, 'x'));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].size(), 4096u);
  EXPECT_EQ(std::move(long_line).finish(), std::string(904, 'x'));

  LineSplitter full_line;
  // 4095 bytes and a line feed make exactly 4096, where both rules meet. The result must be one
  // piece, with no empty one after it.
  EXPECT_EQ(full_line.push(std::string(4095, 'y') + "\n"),
            std::vector<std::string>{std::string(4095, 'y') + "\n"});
  EXPECT_EQ(full_line.push("rest"), std::vector<std::string>{});
  EXPECT_EQ(std::move(full_line).finish(), "rest");
}

TEST(LogEntry, IsOneLineOfJsonWithItsKeysInOrder) {
  const auto now = Time::parse("2026-01-02T03:04:05.123456789Z").value();
  const auto line = log_entry("h", "stdout", 30, "hi", now);
  // Doubled braces are how fmt writes a literal brace. The keys are in alphabetical order, and the
  // pid is that of the calling process.
  EXPECT_EQ(line, fmt::format(R"({{"hostname":"h","level":30,"msg":"hi","name":"vmd","pid":{},)"
                              R"("stream":"stdout","time":"2026-01-02T03:04:05.123456789Z","v":0}})"
                              "\n",
                              getpid()));
  // The fraction keeps its nine digits even when it is zero, so the times all have the same width.
  EXPECT_TRUE(log_entry("h", "stderr", 50, "x", Time::from_unix(7))
                  .contains(R"("time":"1970-01-01T00:00:07.000000000Z")"));

  const auto quoted = log_entry("h", "stderr", 255, "say \"no\"\nthen\tstop", now);
  // The line feed inside the message must be escaped, which leaves the one that ends the entry as
  // the only real one.
  EXPECT_EQ(std::ranges::count(quoted, '\n'), 1);
  EXPECT_EQ(record::from_json(quoted).value()["msg"].as_string(), "say \"no\"\nthen\tstop");

  // Each entry ends in a line feed, so joining three gives valid input for a parser that reads one
  // JSON value per line. The last message ends with the first two bytes of a three-byte UTF-8
  // character, so a character cut in half must still yield JSON that Python accepts.
  const auto checked =
      run_process({.argv = {"/usr/bin/python3", "-m", "json.tool", "--json-lines"},
                   .input = line + quoted + log_entry("", "", 0, "cut \xe2\x82", now),
                   .timeout = 60s});
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->status.code, 0) << checked->err;
}

TEST(VmdErrors, NameThePathOrTheConfiguration) {
  // Error number 2 is ENOENT, which gives the text "No such file or directory" expected below.
  const auto source = Error::of(OsError{2});
  EXPECT_EQ(io("/var/run/zones/x.json", source).message(),
            io_at("/var/run/zones/x.json", source).message());
  EXPECT_EQ(io("/var/run/zones/x.json", source).message(),
            "io /var/run/zones/x.json: No such file or directory (os error 2)");
  EXPECT_EQ(invalid("no taps").message(), "zone configuration: no taps");
}

}  // namespace
}  // namespace corvel::quarn::freebsd
