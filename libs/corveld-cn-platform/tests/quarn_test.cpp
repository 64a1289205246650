/*
 * Checks the helpers around the quarn tool: cutting JSON down to chosen members, recognising a
 * missing zone in its error output, spotting marked VMs and wording its errors.
 */
#include "corveld-cn-platform/vesprix/quarn.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

record::Value json(std::string_view text) {
  return record::from_json(text).value();
}

TEST(RetainFields, CutsAnObjectToTheNamedMembersAndLeavesOtherValues) {
  auto vm = json(R"({"alias":"web","uuid":"u","state":"running"})");
  // Names match with case, and asking for an absent one adds nothing. An empty list therefore
  // removes each member, while values that are not objects pass through unchanged.
  retain_fields(vm, {"uuid", "alias", "Alias", "missing"});
  EXPECT_EQ(record::to_json(vm), R"({"alias":"web","uuid":"u"})");
  retain_fields(vm, {});
  EXPECT_EQ(record::to_json(vm), "{}");
  for (const auto* text : {"[1]", "\"s\"", "null"}) {
    auto other = json(text);
    retain_fields(other, {"a"});
    EXPECT_EQ(record::to_json(other), text);
  }
}

TEST(Quarn, KnowsItsMissingZoneAndItsMarkedVms) {
  // The phrase may stand on a later line and after a prefix, but its case must match.
  EXPECT_TRUE(quarn_stderr_matches_no_such_zone("first\nzoneadm: No such zone configured\n"));
  EXPECT_FALSE(quarn_stderr_matches_no_such_zone("no such zone configured\n"));
  std::vector<bool> marked;
  // Only the boolean true marks a VM; the string "true", a missing member and a value that is not
  // an object do not.
  for (const auto& vm : *json(R"([{"do_not_inventory":true},{"do_not_inventory":false},
      {"do_not_inventory":"true"},{},3])")
                             .as_array()) {
    marked.push_back(is_do_not_inventory(vm));
  }
  EXPECT_THAT(marked, testing::ElementsAre(true, false, false, false, false));
}

TEST(QuarnError, SaysWhatWentWrong) {
  EXPECT_EQ(QuarnTool().quarn_path(), Path("/usr/sbin/quarn"));
  EXPECT_EQ(quarn_failure(QuarnError::Timeout{30}).joined(),
            "quarn exceeded its 30-second deadline");
  EXPECT_EQ(quarn_failure(QuarnError::AlreadyInState{"web", "running"}).joined(),
            "VM web is already running");
  EXPECT_EQ(quarn_failure(QuarnError::NotFound{"web"}).joined(), "VM web not found");
  EXPECT_EQ(quarn_failure(QuarnError::Exit{{.code = 2}, "bad\n"}).joined(),
            "quarn exited with status exit status: 2: bad\n");
}

}  // namespace
}  // namespace corvel::cn_platform
