/*
 * Checks, row by row, the text that merge_env and strip_env return for a given env file text; both
 * work on strings, so no file is touched.
 */
#include <gtest/gtest.h>

#include "host-resources/resources/fs.hpp"

namespace host_resources::resources {
namespace {

TEST(EnvFile, MergeSetsManagedKeysAndKeepsEverythingElse) {
  struct Row {
    std::string existing;
    std::map<std::string, std::string> vars;
    std::string merged;
  };
  // In the first row the first A is rewritten in place, the second is dropped, C without an equals
  // sign survives, and the new key D is appended.
  const std::vector<Row> rows = {
      {"# note\nA=1\nB = 2\nA=3\n\nC", {{"A", "x"}, {"D", "y"}}, "# note\nA=x\nB = 2\n\nC\nD=y\n"},
      {" A =1\n", {{"A", "5"}}, "A=5\n"},
      {"", {}, ""},
      {"A=1", {{"A", "2"}}, "A=2\n"},
      {"", {{"B", "2"}, {"A", "1"}}, "A=1\nB=2\n"},
      {"A=1\r\nB=2\r\n", {{"A", "1"}}, "A=1\nB=2\n"},
      {"A=x=y\n", {{"A", "a b"}}, "A=a b\n"},  // no quoting
  };
  for (const auto& row : rows) EXPECT_EQ(merge_env(row.existing, row.vars), row.merged);
}

TEST(EnvFile, StripDropsOnlyTheManagedKeys) {
  struct Row {
    std::string existing;
    std::vector<std::string> keys;
    std::string stripped;
  };
  // Keys match whole after trimming: in the third row ` A = 1` goes but `AB=2` stays.
  const std::vector<Row> rows = {
      {"A=1\n\nB=2\n", {"A", "B"}, ""},  // one blank line joins to nothing
      {"# keep\nA=1\n", {"A"}, "# keep\n"},
      {" A = 1\r\nAB=2", {"A"}, "AB=2\n"},
      {"", {"A"}, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(strip_env(row.existing, row.keys), row.stripped);
}

}  // namespace
}  // namespace host_resources::resources
