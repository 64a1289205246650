#include "corveld-quarn/zonecfg/record.hpp"

#include <gmock/gmock.h>

#include "corveld-quarn/error.hpp"

namespace corvel::quarn::zonecfg {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

std::string failure(ZoneRecord& record, std::string_view script) {
  const auto applied = record.apply(script);
  return applied ? "success" : applied.error().message();
}

ZoneRecord applied(std::string_view script) {
  ZoneRecord record;
  const auto result = record.apply(script);
  EXPECT_TRUE(result) << result.error().message();
  return record;
}

TEST(ZoneRecord, AppliesAOneLineScriptAndExportsIt) {
  ZoneRecord record = applied("set brand=bhyve\nadd attr; set name=old; end");
  ASSERT_TRUE(
      record.apply("create -b; set zonepath=/zones/z1; add net; set physical=net0; "
                   "set mac-addr=2:8:20:aa:bb:cc; end"));
  EXPECT_THAT(record.globals, ElementsAre(Pair("zonepath", "/zones/z1")));
  ASSERT_EQ(record.resources.size(), 1);
  EXPECT_EQ(record.resources[0].kind, "net");
  EXPECT_THAT(record.resources[0].properties,
              ElementsAre(Pair("physical", "net0"), Pair("mac-addr", "2:8:20:aa:bb:cc")));
  EXPECT_TRUE(record.resources[0].lines.empty());
  EXPECT_EQ(record.export_text(),
            "create -b\nset zonepath=/zones/z1\nadd net\nset physical=net0\n"
            "set mac-addr=2:8:20:aa:bb:cc\nend\n");
  EXPECT_EQ(ZoneRecord{}.export_text(), "create -b\n");
}

TEST(ZoneRecord, BlankScriptsChangeNothing) {
  ZoneRecord record = applied("set a=1");
  ASSERT_TRUE(record.apply(""));
  ASSERT_TRUE(record.apply(" \n;;\r\n ; "));
  EXPECT_THAT(record.globals, ElementsAre(Pair("a", "1")));
}

TEST(ZoneRecord, SetKeepsTheFirstPlaceOfAKeyAndUnquotes) {
  const ZoneRecord record =
      applied("set a=1\nset b = \"a b\"\nset a=2\nset s=\"a;b\"\nset =empty\nset q=\"");
  EXPECT_THAT(record.globals, ElementsAre(Pair("a", "2"), Pair("b", "a b"), Pair("s", "a;b"),
                                          Pair("", "empty"), Pair("q", "\"")));
}

TEST(ZoneRecord, SplitsStatementsAsTheToolDoes) {
  // A semicolon inside parentheses stays; a line feed inside quotes ends the statement, and the
  // open quote carries into the next line, where a semicolon does not split.
  const ZoneRecord record = applied(
      "add fs; add property (name=a,value=\"x;y\"); add opts (p;q); end\n"
      "set t=\"one\nset u=a;b\"\n");
  ASSERT_EQ(record.resources.size(), 1);
  EXPECT_THAT(record.resources[0].lines,
              ElementsAre("add property (name=a,value=\"x;y\")", "add opts (p;q)"));
  EXPECT_THAT(record.globals, ElementsAre(Pair("t", "\"one"), Pair("u", "a;b\"")));
}

TEST(ZoneRecord, NormalisesAddedPropertiesAndKeepsOtherLines) {
  const ZoneRecord record = applied(
      "add device\nadd property (name=\"boot\", value=true)\nadd options [ro,nodevices]\n"
      "add property (name=list,value=\"a,(b)\")\nadd property broken\nend");
  EXPECT_THAT(record.resources[0].lines,
              ElementsAre("add property (name=boot,value=\"true\")", "add options [ro,nodevices]",
                          "add property (name=list,value=\"a,(b)\")", "add property broken"));
  EXPECT_EQ(record.export_text(),
            "create -b\nadd device\nadd property (name=boot,value=\"true\")\n"
            "add options [ro,nodevices]\nadd property (name=list,value=\"a,(b)\")\n"
            "add property broken\nend\n");
  const ResourceView device(record.resources[0]);
  EXPECT_EQ(device.property("boot"), "true");
  EXPECT_EQ(device.property("list"), "a,(b)");
  EXPECT_EQ(device.property("absent"), std::nullopt);
}

TEST(ZoneRecord, ErrorsNameTheirStatementAndLeaveTheRecordUnchanged) {
  const struct {
    std::string_view script;
    std::string_view message;
  } cases[] = {
      {"set x", "expected set <prop>=<value>: set x"},
      {"info", "unsupported statement: info"},
      {"end", "unsupported statement: end"},
      {"add net\nexit\nend", "unsupported statement: exit"},
      {"add net\ncreate -b\nend", "unsupported statement: create -b"},
      {"add net\nselect net\nend", "unsupported statement: select net"},
      {"add net\nfrob\nend", "unsupported statement: frob"},
      {"add attr\nset name=x\n", "resource left open: add attr\nset name=x"},
      {"select fs", "no such resource: select fs"},
      {"select net physical=net9", "no such resource: select net physical=net9"},
      {"remove fs", "no such resource: remove fs"},
      {"select net; remove property (name=a,value=c); end",
       "no such property: remove property (name=a,value=c)"},
      {"select net; remove x; end", "unsupported statement: remove x"},
      {"select net; remove p; end", "unsupported statement: remove p"},
      {"select net; remove property junk; end", "unsupported statement: remove property junk"},
      {"set b=2; set c", "expected set <prop>=<value>: set c"},
  };
  for (const auto& c : cases) {
    ZoneRecord record = applied("set a=1\nadd net; set physical=\"net0\"; end");
    const ZoneRecord before = record;
    EXPECT_EQ(failure(record, c.script), fmt::format("zone configuration: {}", c.message))
        << c.script;
    EXPECT_EQ(record.export_text(), before.export_text()) << c.script;
  }
}

TEST(ZoneRecord, SelectsAndRemovesBySelectors) {
  ZoneRecord record = applied(
      "add net; set physical=net0; set mac-addr=2:8:20:0:0:1; end\n"
      "add net; set physical=net1; set mac-addr=2:8:20:0:0:2; end\n"
      "add attr; set name=x; end");
  ASSERT_TRUE(record.apply("select net physical=\"net1\" mac-addr=2:8:20:0:0:2; set a=1; end"));
  ASSERT_TRUE(record.apply("select net physical; set b=1; end"));
  EXPECT_THAT(record.resources[0].properties.back(), Pair("b", "1"));
  EXPECT_THAT(record.resources[1].properties.back(), Pair("a", "1"));

  ASSERT_TRUE(record.apply("remove net"));
  ASSERT_EQ(record.resources.size(), 1);
  EXPECT_EQ(record.resources[0].kind, "attr");
  EXPECT_EQ(failure(record, "remove net"), "zone configuration: no such resource: remove net");
  EXPECT_TRUE(record.apply("remove -F net"));
  EXPECT_EQ(record.resources.size(), 1);
}

TEST(ZoneRecord, RemovesPropertyLinesOfTheOpenResource) {
  ZoneRecord record = applied(
      "add net; add property (name=a,value=b); add property (name=c,value=d); "
      "add property (name=\"a\",value=\"b\"); end");
  ASSERT_TRUE(record.apply("select net; remove property (name=a, value=\"b\"); end"));
  EXPECT_THAT(record.resources[0].lines, ElementsAre("add property (name=c,value=\"d\")"));
  EXPECT_TRUE(record.apply("select net; remove -F property (name=a,value=b); end"));
}

TEST(ZoneRecord, AttrTakesTheFirstResourceOfThatName) {
  const ZoneRecord record = applied(
      "set uuid=u1\n"
      "add attr; set name=ram; set type=string; set value=2048; end\n"
      "add attr; set name=x; set type=string; end\n"
      "add attr; set name=x; set value=second; end\n"
      "add net; set name=vcpus; set value=4; end");
  EXPECT_EQ(record.global("uuid"), "u1");
  EXPECT_EQ(record.global("brand"), std::nullopt);
  EXPECT_EQ(record.attr("ram"), "2048");
  EXPECT_EQ(record.attr("x"), std::nullopt);
  EXPECT_EQ(record.attr("vcpus"), std::nullopt);
}

TEST(ZoneRecord, QuotesWhatTheToolWouldSplit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc", "abc"},         {"", "\"\""},
      {"a b", "\"a b\""},     {"x=1", "\"x=1\""},
      {"[1,2]", "\"[1,2]\""}, {"say \"hi\"", "\"say \"hi\"\""},
      {"a\tb", "\"a\tb\""},   {"a;b", "\"a;b\""},
      {"f(x)", "\"f(x)\""},   {"a\u00a0b", "\"a\u00a0b\""},
  };
  for (const auto& [value, quoted] : cases) EXPECT_EQ(quote(value), quoted) << value;
}

TEST(ZoneRecord, ItsExportRebuildsTheSameRecord) {
  const ZoneRecord record = applied(
      "set zonepath=/zones/z1\nset empty=\"\"\nset spaced=\"a b\"\n"
      "add device; set match=/dev/zvol/rdsk/zones/z1/disk0; "
      "add property (name=boot,value=\"true\"); end\n"
      "add attr; set name=list; set value=\"a,b\"; end");
  ZoneRecord again = applied("set stale=1");
  ASSERT_TRUE(again.apply(record.export_text()));
  EXPECT_EQ(again.globals, record.globals);
  EXPECT_EQ(again.export_text(), record.export_text());
}

TEST(ParseProperty, SplitsAtTheFirstComma) {
  using Parsed = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<std::string_view, Parsed> cases[] = {
      {" (name=a,value=b) ", Parsed({"a", "b"})},
      {"(name=\"a\" , value=\"b, (c)\")", Parsed({"a", "b, (c)"})},
      {"(name=a)", std::nullopt},
      {"(value=b,name=a)", std::nullopt},
      {"name=a,value=b", std::nullopt},
      {"(", std::nullopt},
  };
  for (const auto& [text, parsed] : cases) EXPECT_EQ(parse_property(text), parsed) << text;
}

}  // namespace
}  // namespace corvel::quarn::zonecfg
