// Templates, build contexts, build logs and builds: the checks before the store keeps them.
#include "corveld-store/sandbox/templates.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// Runs the checks made on templates, build contexts, log lines and builds against values in
// memory, and compares the text of the fault each one reports. This helper turns a passing check
// into an empty string, so accepted and refused cases fit in one table. The two table tests apply
// an edit to a fresh valid value, so a case differs from an accepted one by that edit alone.
// Several cases break two rules at once to fix which is reported first.
std::string fault(const Result<>& checked) {
  return checked ? "" : checked.error().message();
}
// The tables spell out the fault alone; this adds the prefix that the checks put in front of it.
std::string c(std::string_view text) {
  return fmt::format("conflict: {}", text);
}

TEST(SandboxTemplates, ShapeThenCharacters) {
  using Edit = void (*)(SandboxTemplate&);
  // Length is checked before characters: 600 letters and a carriage return are reported as too
  // long. A carriage return passes in front of a line feed but not alone. A zero-width space is
  // refused in a description yet accepted in a tag. With the tags "b/" and "a " the fault is the
  // one in "a ", although "b/" was set first.
  const std::pair<Edit, std::string> cases[] = {
      {[](SandboxTemplate&) {}, ""},
      {[](SandboxTemplate& t) { t.name = std::string(63, 'n'); }, ""},
      {[](SandboxTemplate& t) { t.name = std::string(70, 'n'); },
       c("template name exceeds 63 bytes (70 given)")},
      {[](SandboxTemplate& t) { t.name = "a\tb/c"; },
       c("template name contains '/' which is reserved for key separators")},
      {[](SandboxTemplate& t) { t.description = std::string(512, 'd'); }, ""},
      {[](SandboxTemplate& t) { t.description = std::string(600, 'd') + "\r"; },
       c("template description is longer than 512 bytes")},
      {[](SandboxTemplate& t) { t.description = "a\r\nb\tc"; }, ""},
      {[](SandboxTemplate& t) { t.description = "a\rb"; },
       c("template description contains the invisible character U+000D; remove it")},
      {[](SandboxTemplate& t) { t.description = "a\u200bb"; },
       c("template description contains the invisible character U+200B; remove it")},
      {[](SandboxTemplate& t) { t.tags["zero\u200bwidth"] = {}; }, ""},
      {[](SandboxTemplate& t) {
         // These 33 tags and the malformed one make 34, and the fault reported is the count, so
         // the number of tags is checked before their names.
         for (int i = 0; i < 33; ++i) t.tags[fmt::format("t{}", i)] = {};
         t.tags["bad/"] = {};
       },
       c("a template holds at most 32 tags")},
      {[](SandboxTemplate& t) { t.tags["b/"] = {}, t.tags["a "] = {}; },
       c("template tag has leading or trailing whitespace")},
  };
  for (const auto& [edit, want] : cases) {
    SandboxTemplate t{.name = "python"};
    edit(t);
    EXPECT_EQ(fault(t.validate()), want);
  }
  // Thirty-two two-byte characters are 64 bytes.
  SandboxTemplate wide{.name = ""};
  for (int i = 0; i < 32; ++i) wide.name += "é";
  EXPECT_EQ(fault(wide.validate()), c("template name exceeds 63 bytes (64 given)"));

  // The stored description holds a lone carriage return, which validate would refuse. Left
  // unchanged it passes, so an old row can still be updated in other ways.
  SandboxTemplate stored{.name = "python", .description = "old\rtext"};
  auto updated = stored;
  EXPECT_EQ(fault(updated.check_description_change(stored)), "");
  // One added letter makes it a change, and the whole new text is checked, old carriage return
  // included. Clearing the description passes.
  updated.description = "old\rtexts";
  EXPECT_NE(fault(updated.check_description_change(stored)), "");
  updated.description.reset();
  EXPECT_EQ(fault(updated.check_description_change(stored)), "");
}

TEST(SandboxBuildContexts, SizeAndLength) {
  const std::string full(MAX_BUILD_CONTEXT_BYTES, 'x');
  // Exactly the maximum is accepted. The digest "nope" shows that this check does not compare the
  // hash.
  EXPECT_EQ(fault(validate_build_context({.size_bytes = full.size(), .sha256 = "nope"}, full)), "");
  // The declared size matches the bytes here, so the limit is the one rule broken.
  EXPECT_EQ(fault(validate_build_context({.size_bytes = full.size() + 1}, full + "x")),
            c("a build context is at most 1048576 bytes"));
  EXPECT_EQ(fault(validate_build_context({}, "")), "");
  EXPECT_EQ(fault(validate_build_context({.size_bytes = 1}, "")),
            c("the build context size does not match its bytes"));
}

TEST(SandboxBuildLogs, BoundedAndNumbered) {
  EXPECT_EQ(bounded_log_line(std::string(2048, 'a')).size(), 2048u);
  EXPECT_EQ(bounded_log_line(std::string(2049, 'a')).size(), 2048u);
  // The 2047 letters leave one byte of room and the euro sign takes three, so it is dropped whole
  // instead of being split.
  EXPECT_EQ(bounded_log_line(std::string(2047, 'a') + "€€").size(), 2047u);
  // 600 characters of four bytes are 2400 bytes. The bound of 2048 falls on a boundary after 512
  // of them, so nothing more is cut.
  std::string four;
  for (int i = 0; i < 600; ++i) four += "😀";
  EXPECT_EQ(bounded_log_line(four), four.substr(0, 2048));
  EXPECT_EQ(bounded_log_line(""), "");

  const std::string stream = "stdout";
  auto incoming = [&](size_t count) {
    std::vector<NewSandboxBuildLogLine> lines(count, {.stream = stream, .line = "x"});
    return lines;
  };
  // The first argument is the last number given out, and numbers stop at 4000. With 3998 used, two
  // of the five lines get 3999 and 4000 and the other three are dropped.
  auto numbered = number_log_lines(3998, incoming(5));
  ASSERT_EQ(numbered.size(), 2u);
  EXPECT_EQ(numbered[0].seq, 3999u);
  EXPECT_EQ(numbered[1].seq, 4000u);
  EXPECT_EQ(numbered[1].stream, "stdout");
  EXPECT_TRUE(number_log_lines(4000, incoming(1)).empty());
  // A count already past the limit must give no lines either; subtracting it from the limit in
  // unsigned arithmetic would wrap to a huge allowance.
  EXPECT_TRUE(number_log_lines(5000, incoming(1)).empty());
  EXPECT_EQ(number_log_lines(0, incoming(1)).front().seq, 1u);
}

TEST(SandboxTemplateBuilds, Validate) {
  using Edit = void (*)(SandboxTemplateBuild&);
  // Source and spec are measured as encoded JSON: 65534 letters and two quotes make exactly 65536
  // bytes, and one more letter makes 65537.
  const std::pair<Edit, std::string> cases[] = {
      {[](SandboxTemplateBuild&) {}, ""},
      {[](SandboxTemplateBuild& b) { b.tag = ""; }, c("template tag is empty")},
      {[](SandboxTemplateBuild& b) { b.tag = std::string(63, 't'); }, ""},
      {[](SandboxTemplateBuild& b) { b.source = record::Value(std::string(65534, 'x')); }, ""},
      {[](SandboxTemplateBuild& b) { b.source = record::Value(std::string(65535, 'x')); },
       c("build source is 65537 bytes; at most 65536")},
      {[](SandboxTemplateBuild& b) {
         b.source = record::Value(std::string(65534, 'x'));
         // Each newline is escaped to two bytes, so this is 2 * 65534 + 2 = 131070. The source,
         // exactly at its own limit, passes, so the two are bounded separately.
         b.spec = record::Value(std::string(65534, '\n'));
       },
       c("build spec is 131070 bytes; at most 65536")},
      {[](SandboxTemplateBuild& b) {
         // Code and message are both at the longest accepted length; one more byte of code is
         // refused below even with an empty message.
         b.error = SandboxTemplateBuildError{std::string(64, 'c'), std::string(2048, 'm')};
       },
       ""},
      {[](SandboxTemplateBuild& b) {
         b.error = SandboxTemplateBuildError{std::string(65, 'c'), ""};
       },
       c("build error is longer than the stored bound")},
  };
  for (const auto& [edit, want] : cases) {
    SandboxTemplateBuild build{.tag = "latest"};
    edit(build);
    EXPECT_EQ(fault(build.validate()), want);
  }
  EXPECT_TRUE(is_active(SandboxTemplateBuildStatus::Building));
  EXPECT_FALSE(is_active(SandboxTemplateBuildStatus::Ready));
  // The build status has no catch-all, so a name it does not know is a read error.
  EXPECT_FALSE(record::from_json<SandboxTemplateBuildStatus>(R"("cancelled")"));
}

}  // namespace
}  // namespace corvel::store
