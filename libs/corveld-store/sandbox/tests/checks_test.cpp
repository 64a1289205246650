// The checks of a new sandbox: its name, labels, metadata, specification and environments, each
// failing with the first rule broken; and the row a checked request becomes.
#include <gtest/gtest.h>

#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {
namespace {

using Env = std::map<std::string, std::string>;

// A passed check turns into the empty string, so a table row can hold "" for success and one
// comparison covers both outcomes. A real error with an empty message would look like a pass here.
std::string fault(const Result<>& checked) {
  return checked ? "" : checked.error().message();
}

// Adds the prefix that a conflict error puts before its text, so the tables below hold just the
// sentence after it.
std::string c(std::string_view text) {
  return fmt::format("conflict: {}", text);
}

// Builds exactly `count` variables whose names are all `name_bytes` long: a "V" and the number,
// padded with zeros on the left. With the default of 8, number 7 becomes "V0000007". The loop runs
// on the size of the map, and the numbers differ, so each pass adds one entry. `name_bytes` must
// leave room for the digits of `count - 1`, or the later names grow longer than asked and byte
// totals worked out from them are off.
Env many(size_t count, size_t name_bytes = 8, std::string value = "v") {
  Env env;
  for (size_t i = 0; env.size() < count; ++i) {
    auto name = fmt::format("V{:0>{}}", i, name_bytes - 1);
    env[name] = value;
  }
  return env;
}

TEST(SandboxEnvironment, NamesValuesAndTotals) {
  for (auto name : {"_", "A1", "a", "PATH", "_x9"}) EXPECT_TRUE(is_env_name(name)) << name;
  // 255 bytes is the longest name that passes; the 256 bytes below are the first length that
  // fails.
  EXPECT_TRUE(is_env_name(std::string(255, 'A')));
  // "Ä" fails although it is a letter, because just the ASCII letters count.
  for (auto name : {"", "1A", "A-B", "A.B", "9x", "a b", "Ä"})
    EXPECT_FALSE(is_env_name(name)) << name;
  EXPECT_FALSE(is_env_name(std::string(256, 'A')));

  const std::string bad_name =
      "must be 1 to 255 bytes of letters, digits and underscores, and must not start with a digit.";
  const std::string bad_value = "must be at most 4096 bytes and contain no NUL.";
  // A bad name is quoted whole when short, but cut when it is long or holds "=". "A=B" shows "A"
  // and its full length of 3. Seventy "a" and a "-" make 71 bytes and show the first 64. In the
  // next row "é" takes bytes 64 and 65, so a cut at 64 would split it and the quote stops at 63;
  // the length is 63 + 2 + 1 = 66. The row with "B" and "1A" reports "1A" because the map sorts
  // digits before letters. The value with a NUL needs its explicit length, or the literal would
  // end at "a".
  const std::pair<Env, std::string> cases[] = {
      {{}, ""},
      {many(128), ""},
      {many(129), c("A process can have at most 128 environment variables.")},
      {{{"", "x"}}, c("Environment variable name \"\" " + bad_name)},
      {{{"A=B", "x"}}, c("Environment variable name starting \"A\" (3 bytes long) " + bad_name)},
      {{{std::string(70, 'a') + "-", "x"}},
       c(fmt::format("Environment variable name starting \"{}\" (71 bytes long) {}",
                     std::string(64, 'a'), bad_name))},
      {{{std::string(63, 'a') + "é-", "x"}},
       c(fmt::format("Environment variable name starting \"{}\" (66 bytes long) {}",
                     std::string(63, 'a'), bad_name))},
      {{{"B", std::string(4097, 'x')}, {"1A", "x"}},
       c("Environment variable name \"1A\" " + bad_name)},
      {{{"A", std::string(4096, 'x')}, {"T", "a\tb\n"}}, ""},
      {{{"A", std::string(4097, 'x')}}, c("Environment variable \"A\" " + bad_value)},
      {{{"A", std::string("a\0b", 3)}}, c("Environment variable \"A\" " + bad_value)},
  };
  for (const auto& [env, want] : cases) EXPECT_EQ(fault(check_process_env(env)), want);

  // 40 names of 205 bytes make 8200, just over 8192. The count stays below 128 and each name below
  // 255 bytes, so the total is the one rule broken.
  EXPECT_EQ(fault(check_exec_env(many(40, 205))),
            c("The names of an exec's environment variables can total at most 8192 bytes; these "
              "total 8200."));
  // 64 names of 128 bytes make exactly 8192, which still passes. The values add 262144 bytes,
  // which shows that they do not count towards the total.
  EXPECT_EQ(fault(check_exec_env(many(64, 128, std::string(4096, 'x')))), "");
  // The exec check applies the rules for single variables too, not just the total.
  EXPECT_EQ(fault(check_exec_env({{"1", "x"}})), c("Environment variable name \"1\" " + bad_name));
}

// Gives a spec that validates as it stands for a good name. Everything but the template stays at
// its default, so a test can break one field and know where the fault comes from.
SandboxSpec spec_named(std::string name, std::string tag = "stable") {
  return {.template_ = {.name = std::move(name), .tag = std::move(tag)}};
}

TEST(SandboxSpecChecks, RuleByRule) {
  const std::string args = c("Each argument must be at most 4096 bytes and contain no NUL.");
  const std::string user =
      c("The user name must be 1 to 32 bytes of lowercase letters, digits, `_` and `-`, starting "
        "with a letter or `_`.");
  const std::string display = c("The display must be from 640x480 to 3840x2160.");
  const std::string wait = c("The ready wait must be between 1 and 300000 milliseconds.");
  using Edit = void (*)(SandboxSpec&);
  // Each edit is a lambda without captures, which is what lets it convert to a plain function
  // pointer. Most rows break one rule or sit on its limit. Rows with two faults pin the order: an
  // unsupported isolation is reported before an empty template name, and the NUL in the working
  // directory "w\0" before the missing leading slash.
  const std::pair<Edit, std::string> cases[] = {
      {[](SandboxSpec&) {}, ""},
      {[](SandboxSpec& s) { s.isolation = SandboxIsolation::Unknown, s.template_.name = ""; },
       c("The requested isolation is not supported.")},
      {[](SandboxSpec& s) { s.template_.name = std::string(63, 'n'); }, ""},
      {[](SandboxSpec& s) { s.template_.name = std::string(64, 'n'); },
       c("template name exceeds 63 bytes (64 given)")},
      {[](SandboxSpec& s) { s.template_.name = "a/b"; },
       c("template name contains '/' which is reserved for key separators")},
      {[](SandboxSpec& s) { s.template_.tag = ""; }, c("template tag is empty")},
      {[](SandboxSpec& s) { s.process.argv.assign(64, "x"); }, ""},
      {[](SandboxSpec& s) { s.process.argv.assign(65, "x"); },
       c("A process can have at most 64 arguments.")},
      {[](SandboxSpec& s) { s.process.argv = {std::string(4097, 'x')}; }, args},
      {[](SandboxSpec& s) { s.process.argv = {std::string(1, '\0')}; }, args},
      {[](SandboxSpec& s) { s.process.user_name = "web-1"; }, ""},
      {[](SandboxSpec& s) { s.process.user_name = "_svc"; }, ""},
      {[](SandboxSpec& s) { s.process.user_name = "Alice"; }, user},
      {[](SandboxSpec& s) { s.process.user_name = "1user"; }, user},
      {[](SandboxSpec& s) { s.process.user_name = std::string(33, 'a'); }, user},
      {[](SandboxSpec& s) { s.process.ready = SandboxReadyCheck::Port{0}; },
       c("A ready check port must not be zero.")},
      {[](SandboxSpec& s) { s.process.ready = SandboxReadyCheck::Command{}; },
       c("A ready check command must name a program.")},
      {[](SandboxSpec& s) {
         // The parentheses matter: they make 65 copies of "x". A ready check command is held to
         // the same limit of 64 arguments as the process itself.
         s.process.ready = SandboxReadyCheck::Command{std::vector<std::string>(65, "x")};
       },
       c("A process can have at most 64 arguments.")},
      {[](SandboxSpec& s) { s.process.ready_timeout_ms = 0; }, wait},
      {[](SandboxSpec& s) { s.process.ready_timeout_ms = 300001; }, wait},
      {[](SandboxSpec& s) { s.process.ready_timeout_ms = 300000; }, ""},
      {[](SandboxSpec& s) { s.process.env["1"] = ""; },
       c("Environment variable name \"1\" must be 1 to 255 bytes of letters, digits and "
         "underscores, and must not start with a digit.")},
      {[](SandboxSpec& s) { s.process.cwd = "/"; }, ""},
      {[](SandboxSpec& s) { s.process.cwd = "work/dir"; },
       c("The working directory must be an absolute path.")},
      {[](SandboxSpec& s) { s.process.cwd = std::string("w\0", 2); },
       c("The working directory must be at most 4096 bytes and contain no NUL.")},
      {[](SandboxSpec& s) { s.display = SandboxDisplaySpec{640, 480}; }, ""},
      {[](SandboxSpec& s) { s.display = SandboxDisplaySpec{3840, 2160}; }, ""},
      {[](SandboxSpec& s) { s.display = SandboxDisplaySpec{639, 480}; }, display},
      {[](SandboxSpec& s) { s.display = SandboxDisplaySpec{3840, 2161}; }, display},
      {[](SandboxSpec& s) {
         // Two faults again: the display is too small, and the 70000 bytes of `default_cwd` alone
         // push the spec past its size limit. The display message must win, so the size is checked
         // after it.
         s.display = SandboxDisplaySpec{1, 1};
         s.default_cwd = std::string(70000, 'x');
       },
       display},
  };
  for (const auto& [edit, want] : cases) {
    // A fresh spec for each row keeps the edits from adding up.
    auto spec = spec_named("base");
    edit(spec);
    EXPECT_EQ(fault(spec.validate()), want);
  }

  // The size limit counts the compact form exactly, default_cwd included.
  auto spec = spec_named("base");
  // The field is optional, so it is set to an empty string before measuring. That way `base`
  // already counts what the encoding spends on the field itself, and each "x" added later costs
  // exactly one byte.
  spec.default_cwd = "";
  const auto base = spec.encoded().size();
  spec.default_cwd = std::string(MAX_SANDBOX_SPEC_BYTES - base, 'x');
  EXPECT_EQ(spec.encoded().size(), MAX_SANDBOX_SPEC_BYTES);
  EXPECT_EQ(fault(spec.validate()), "");
  // One byte more than the limit, the smallest spec that fails on size.
  spec.default_cwd->push_back('x');
  EXPECT_EQ(fault(spec.validate()), c("The sandbox spec must encode to at most 65536 bytes."));
}

TEST(SandboxSpecChecks, TemplateReferences) {
  // The text is split at the first colon. Without a colon the tag becomes "default", but a colon
  // with nothing after it is an error, not a request for that default.
  const std::pair<std::string_view, std::string> cases[] = {
      {"base", "base:default"},
      {"base:stable", "base:stable"},
      {"a:b:c", "a:b:c"},
      {"base:", c("template tag is empty")},
      {":stable", c("template name is empty")},
  };
  for (const auto& [text, want] : cases) {
    auto parsed = SandboxTemplateRef::parse(text);
    EXPECT_EQ(parsed ? parsed->reference() : parsed.error().message(), want) << text;
  }
  // The joined reference reads "a:b:c" wherever the split falls, so the table cannot tell "a" and
  // "b:c" from "a:b" and "c". Looking at the tag does.
  EXPECT_EQ(SandboxTemplateRef::parse("a:b:c")->tag, "b:c");
}

TEST(SandboxLabelsAndMetadata, FirstFaultInKeyOrder) {
  using Map = std::map<std::string, std::string>;
  // The expected text quotes the offending key in full, even at 64 bytes, unlike the shortened
  // names of environment variables.
  const auto label_key = [](std::string_view key) {
    return c(fmt::format(
        "Label key \"{}\" must be 1 to 63 bytes of letters, digits, `-`, `_`, `.` and `/`.", key));
  };
  const auto label_value = [](std::string_view key) {
    return c(
        fmt::format("Label \"{}\" must be at most 255 bytes with no control characters.", key));
  };
  // Lengths are in bytes, but control characters are judged by character: "é😀" passes although its
  // UTF-8 form holds bytes from 0x80 to 0x9f, while U+0085 is refused, as is 0x7f. Keys are ASCII,
  // so "ä" fails there. In the last row "Z z" sorts before "a" because capitals come first, so its
  // key fault hides the overlong value.
  const std::pair<Map, std::string> labels[] = {
      {{}, ""},
      {{{"app", ""}, {"team/web", "é😀"}, {"release.2_beta-3", "x"}, {std::string(63, 'a'), "x"}},
       ""},
      {{{"", "x"}}, label_key("")},
      {{{std::string(64, 'a'), "x"}}, label_key(std::string(64, 'a'))},
      {{{"a:b", "x"}}, label_key("a:b")},
      {{{"ä", "x"}}, label_key("ä")},
      {{{"k", std::string(255, 'x')}}, ""},
      {{{"k", std::string(256, 'x')}}, label_value("k")},
      {{{"k", "a\x7f"}}, label_value("k")},
      {{{"k", "a\u0085"}}, label_value("k")},
      {{{"a", std::string(256, 'x')}, {"Z z", "x"}}, label_key("Z z")},
  };
  for (const auto& [map, want] : labels) EXPECT_EQ(fault(validate_sandbox_labels(map)), want);
  Map sixty_five;
  // The keys k0 to k64 are all valid and distinct, so just the count can fail.
  for (int i = 0; i < 65; ++i) sixty_five[fmt::format("k{}", i)] = "v";
  EXPECT_EQ(fault(validate_sandbox_labels(sixty_five)), c("A sandbox can have at most 64 labels."));

  const std::string meta_key =
      c("A metadata key must be 1 to 128 bytes with no control characters.");
  // Metadata is looser than labels: keys may hold spaces and accented letters, and values may hold
  // tabs and newlines, with NUL still refused. A bad key is reported without quoting it, while a
  // bad value names its key.
  const std::pair<Map, std::string> metadata[] = {
      {{{std::string(128, 'k'), "a\tb\n"}, {"a key, é!", ""}}, ""},
      {{{std::string(129, 'k'), "x"}}, meta_key},
      {{{"a\u009f", "x"}}, meta_key},
      {{{"k", std::string(1024, 'x')}}, ""},
      {{{"k", std::string(1025, 'x')}},
       c("Metadata \"k\" must be at most 1024 bytes and contain no NUL.")},
      {{{"k", std::string("\0", 1)}},
       c("Metadata \"k\" must be at most 1024 bytes and contain no NUL.")},
  };
  for (const auto& [map, want] : metadata) EXPECT_EQ(fault(validate_sandbox_metadata(map)), want);
  Map thirty_three;
  for (int i = 0; i < 33; ++i) thirty_three[fmt::format("k{}", i)] = "v";
  EXPECT_EQ(fault(validate_sandbox_metadata(thirty_three)),
            c("A sandbox can have at most 32 metadata entries."));
}

TEST(NewSandbox, ValidatesInOrderAndBecomesTheFirstRow) {
  NewSandbox request{.name = std::string(63, 'n'), .spec = spec_named("base")};
  EXPECT_EQ(fault(request.validate()), "");
  // "a\n" falls under the whitespace rule because the newline is at the end; the tab in "a\tb" is
  // inside, so it gets as far as the control byte rule.
  const std::pair<std::string, std::string> names[] = {
      {std::string(64, 'n'), "sandbox name exceeds 63 bytes (64 given)"},
      {"", "sandbox name is empty"},
      {" a", "sandbox name has leading or trailing whitespace"},
      {"a\n", "sandbox name has leading or trailing whitespace"},
      {"a/b", "sandbox name contains '/' which is reserved for key separators"},
      {"a\tb", "sandbox name contains control byte 0x09"},
  };
  // This bad label stays in the request for the whole loop, so each row also shows that the name
  // is checked before the labels.
  request.labels[""] = "x";
  for (const auto& [name, want] : names) {
    request.name = name;
    EXPECT_EQ(fault(request.validate()), c(want));
  }
  request.name = "ok";
  // With a good name, the request still has a bad label and now a bad template. The label is
  // reported first, and the template fault shows once the labels are cleared.
  request.spec.template_.name = "";
  EXPECT_NE(fault(request.validate()).find("Label key"), std::string::npos);
  request.labels.clear();
  EXPECT_EQ(fault(request.validate()), c("template name is empty"));

  const Time now = *Time::parse("2026-03-01T10:00:00Z");
  // The template name was emptied above, so the row starts from a good spec again.
  request.spec = spec_named("base");
  const auto id = Uuid::random();
  // The request is moved from here on and must not be read again; the id and the time come from
  // the caller.
  auto row = std::move(request).into_row(id, now);
  EXPECT_EQ(row.id, id);
  EXPECT_EQ(row.generation, 1u);
  EXPECT_EQ(row.state, SandboxState::Creating);
  // The sandbox gets ten minutes from its creation to leave this state, counted from the time
  // passed in.
  EXPECT_EQ(row.transition_deadline, now + 600s);
  EXPECT_EQ(row.lifecycle.deadline_at, std::nullopt);
  // All four times come from the one value passed in, so they match exactly and the clock plays no
  // part.
  for (auto at : {row.created_at, row.updated_at, row.state_changed_at, row.last_activity_at})
    EXPECT_EQ(at, now);
  // If a single one of these were set, the whole expression would be true, so this expects all
  // four to be empty.
  EXPECT_FALSE(row.reason || row.ready_at || row.cn_uuid || row.restore);
}

}  // namespace
}  // namespace corvel::store
