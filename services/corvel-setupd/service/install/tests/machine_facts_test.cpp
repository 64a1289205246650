/*
 * Checks that facts loaded from a file carry the server UUID kept in the state directory, not the
 * one the file names, and that unusable files are refused. The steps share one file and one
 * directory, so the first load creates the UUID that the later ones expect.
 */
#include "corvel-setupd/service/install/machine_facts.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"

namespace corvel::setupd::server {
namespace {

TEST(FactsFrom, AFileGetsTheKeptServerUuid) {
  const auto dir = TempDir::create().value();
  const Path state = dir.path() / "state";
  ASSERT_TRUE(make_directories(state));
  const Path file = dir.path() / "facts.json";
  ASSERT_TRUE(write_atomic(
      file, R"({"identity": {"server_uuid": "00000000-0000-0000-0000-000000000000"}})"));

  const auto first = facts_from(file, state);
  ASSERT_TRUE(first) << first.error().message();
  const std::string kept(trim(read_file(state / "server-uuid").value()));
  EXPECT_EQ(first->identity->server_uuid, kept);
  EXPECT_NE(kept, "00000000-0000-0000-0000-000000000000");

  ASSERT_TRUE(write_atomic(file, "{}"));
  // The added newline shows that the kept UUID is trimmed when it is read back.
  ASSERT_TRUE(write_atomic(state / "server-uuid", kept + "\n"));
  EXPECT_EQ(facts_from(file, state)->identity->server_uuid, kept);

  // The byte 0xff is not valid UTF-8 and fails while reading; a number for the NIC list fails only
  // while parsing.
  const struct {
    std::string_view text, starts;
  } cases[] = {
      {"{\"facts_version\": \"\xff\"}", "read facts "},
      {"{\"nics\": 5}", "parse facts "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_atomic(file, c.text));
    const auto refused = facts_from(file, state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 500);
    EXPECT_EQ(refused.error().external, "Internal Server Error");
    EXPECT_TRUE(refused.error().internal.starts_with(fmt::format("{}{}: ", c.starts, file)))
        << refused.error().internal;
  }
  const auto missing = facts_from(dir.path() / "none.json", state);
  EXPECT_TRUE(missing.error().internal.starts_with("read facts ")) << missing.error().internal;
}

}  // namespace
}  // namespace corvel::setupd::server
