#include <gtest/gtest.h>

#include "corvel-cli-core/cell.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-record/json.hpp"

namespace corvel::cli {
namespace {

TEST(Format, SizesKeepADecimalUnlessWhole) {
  const std::pair<uint64_t, std::string_view> cases[] = {
      {0, "0B"},        {1023, "1023B"},          {1024, "1KiB"},           {1025, "1.0KiB"},
      {1280, "1.2KiB"}, {1'048'575, "1024.0KiB"}, {UINT64_MAX, "16384PiB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(human_bytes(bytes), text);
}

TEST(Format, SpansAreRoundedDown) {
  const std::tuple<int64_t, std::string_view, std::string_view> cases[] = {
      {-5, "0s", "0s"},       {119, "1m", "1m59s"},           {3601, "1h", "1h1s"},
      {90'061, "1d", "1d1h"}, {31'535'999, "52w", "364d23h"},
  };
  for (auto [seconds, as_age, as_span] : cases) {
    EXPECT_EQ(age(Time(), Time::from_unix(seconds)), as_age);
    EXPECT_EQ(took(seconds), as_span);
  }
}

TEST(Cell, ADottedPathWalksObjectsAndArrays) {
  const auto value = record::from_json(R"({"a":[{"b":"x"},null,{"z":1.5,"c":true}]})").value();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.0.b", "x"},  {"a.+2", R"({"c":true,"z":1.5})"}, {"a.1", "-"}, {"a.3", "-"}, {"a.-0", "-"},
      {"a.0.b.", "-"},
  };
  for (auto [path, text] : cases) EXPECT_EQ(path_cell(value, path).shown(), text) << path;
}

TEST(SortKey, AbsentComesFirstAndNumbersAreNotText) {
  const SortKey ascending[] = {std::optional<int>(), -10, -0.0, 0.0, 9, 10u};
  for (size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_TRUE(ascending[i - 1].cmp(ascending[i]) < 0) << i;
}

TEST(Show, FlattensSmallObjectsAndScrubsTheirKeys) {
  const auto value = record::from_json(R"({
    "tags": {"env": "prod", "\u001bx": null}, "none": {}, "note": "", "disks": [1, 2],
    "big": {"a":1,"b":1,"c":1,"d":1,"e":1,"f":1,"g":1,"h":1,"i":1}})")
                         .value();
  EXPECT_EQ(render_record(value, {}).value(),
            "big       <9 keys; use -j>\n"
            "disks     [1,2]\n"
            "note      -\n"
            "tags.?x   -\n"
            "tags.env  prod\n");
  EXPECT_EQ(render_record(value, {.output = " tags.env,,note"}).value(),
            "tags.env  prod\nnote      -\n");
}

}  // namespace
}  // namespace corvel::cli
