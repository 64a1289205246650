#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corveld-store/mem/core/hooks.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// The operations of `HOOKED` whose families have not landed yet. A family that declares one
// takes it off this list; the test fails until it does.
const std::set<std::string, std::less<>> NOT_YET_DECLARED{};

/// What is wrong with the hooked operations against those the contract declares.
std::vector<std::string> hooked_problems(const std::set<std::string, std::less<>>& declared,
                                         const std::vector<std::string_view>& hooked,
                                         const std::set<std::string, std::less<>>& not_yet) {
  std::vector<std::string> problems;
  for (const std::string_view operation : hooked) {
    const bool is_declared = declared.contains(operation);
    if (!is_declared && !not_yet.contains(operation))
      problems.push_back(fmt::format("{} is no operation of the contract", operation));
    if (is_declared && not_yet.contains(operation))
      problems.push_back(
          fmt::format("{} is declared now: take it off NOT_YET_DECLARED", operation));
  }
  return problems;
}

/// The names of every operation the contract declares, whatever its interface.
std::set<std::string, std::less<>> declared_operations() {
  std::set<std::string, std::less<>> declared;
  for (const std::string& line : listed_store_operations()) {
    if (const auto halves = split_once(line, "::")) declared.emplace(halves->second);
  }
  return declared;
}

TEST(Hooked, EveryHookedNameIsAnOperationTheContractDeclares) {
  const auto declared = declared_operations();
  ASSERT_TRUE(declared.contains("get_job"));
  std::vector<std::string_view> hooked;
  for (const Hooks& hooks : HOOKED) hooked.push_back(hooks.operation);
  EXPECT_EQ(hooked_problems(declared, hooked, NOT_YET_DECLARED), std::vector<std::string>{});

  // A misspelt name is caught, and so is a listed one that has landed.
  EXPECT_EQ(hooked_problems(declared, {"get_jbo", "get_job"}, {"get_job"}),
            (std::vector<std::string>{"get_jbo is no operation of the contract",
                                      "get_job is declared now: take it off NOT_YET_DECLARED"}));
}

}  // namespace
}  // namespace corvel::store::mem
