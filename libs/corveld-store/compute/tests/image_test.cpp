// Image records: owner scopes and grants on the wire, content-derived ids, and image pins.
#include "corveld-store/compute/image.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view ID = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

TEST(ImageScope, OwnerKindsAndGrantsReadAlike) {
  // The same text goes through both readers, and a grant takes only silo and tenant. A missing
  // field is reported at the closing brace, column 15 for the silo row; an unknown kind at the end
  // of its string, column 16 for "global". In the project row kind comes after project_id and x is
  // unknown, yet the scope reads and is written back with kind first and x gone.
  const struct {
    std::string_view json, scope, grant;
  } cases[] = {
      {R"({"kind":"silo"})", "missing field `silo_id` at line 1 column 15",
       "missing field `silo_id` at line 1 column 15"},
      {R"({"kind":"global"})",
       "unknown variant `global`, expected one of `public`, `system`, `silo`, `tenant`, "
       "`project`, `user` at line 1 column 16",
       "unknown variant `global`, expected `silo` or `tenant` at line 1 column 16"},
      {R"({"project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","kind":"project","x":1})",
       R"({"kind":"project","project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})",
       "unknown variant `project`, expected `silo` or `tenant` at line 1 column 69"},
      {R"({"kind":"tenant","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})",
       R"({"kind":"tenant","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})",
       R"({"kind":"tenant","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})"},
      {R"({"kind":"public"})", R"({"kind":"public"})",
       "unknown variant `public`, expected `silo` or `tenant` at line 1 column 16"},
  };
  for (const auto& c : cases) {
    auto scope = record::from_json<ImageScope>(c.json);
    EXPECT_EQ(scope ? record::to_json(*scope) : scope.error().message(), c.scope) << c.json;
    auto grant = record::from_json<ImageGrant>(c.json);
    EXPECT_EQ(grant ? record::to_json(*grant) : grant.error().message(), c.grant) << c.json;
  }
  // Silo and tenant grants with the same id must stay distinct, so equality has to look at the
  // kind.
  const auto id = Uuid::parse(ID).value();
  EXPECT_NE(ImageGrant(ImageGrant::Silo{id}), ImageGrant(ImageGrant::Tenant{id}));
}

TEST(Image, AnOldRecordReadsWithoutGrantsOrConstraints) {
  // source_url, compatibility, public and grants are left out and read as null, null, false and no
  // grants. Writing the record back spells all four out.
  auto image = record::from_json<Image>(
      fmt::format(R"({{"id":"{}","scope":{{"kind":"public"}},"name":"base","description":"",)"
                  R"("os":"linux","version":"24.04","size_bytes":5,"sha256":"ab",)"
                  R"("created_at":"2026-01-02T03:04:05Z"}})",
                  ID));
  ASSERT_TRUE(image) << image.error().message();
  EXPECT_EQ(record::to_json(*image),
            fmt::format(R"({{"id":"{}","scope":{{"kind":"public"}},"name":"base",)"
                        R"("description":"","os":"linux","version":"24.04","size_bytes":5,)"
                        R"("sha256":"ab","source_url":null,"compatibility":null,"public":false,)"
                        R"("grants":[],"created_at":"2026-01-02T03:04:05Z"}})",
                        ID));
  EXPECT_EQ(record::to_json(
                record::from_json<ImageCompatibility>(R"({"brand":"lx","arch":"x86_64"})").value()),
            R"({"brand":"lx","arch":"x86_64","min_vesprix_platform":null,)"
            R"("cloudinit_datasource":null})");
  EXPECT_FALSE(record::from_json<Image>(R"({"public":null})"));
}

TEST(ImageId, DerivesAsUuid5Does) {
  // The literal ids are pinned: a version 5 UUID is a hash of namespace and name, so changing
  // either would give the same content a different id.
  EXPECT_EQ(derive_image_id_v2("abc").to_string(), "5ccc1f45-d10e-5693-b36a-80b75733be2c");
  EXPECT_EQ(derive_image_id_v2("ABC"), derive_image_id_v2("abc"));
  EXPECT_EQ(derive_image_id(ImageScope::Public{}, "abc").to_string(),
            "d7b930be-5c43-5e9f-81d7-99e0440a56b6");
  EXPECT_EQ(derive_image_id(ImageScope::Public{}, "aBc"),
            derive_image_id(ImageScope::Public{}, "abc"));
  // The scope is part of what is hashed, down to the silo's own id, so the same content in two
  // silos gets two ids.
  EXPECT_NE(derive_image_id(ImageScope::System{}, "abc"),
            derive_image_id(ImageScope::Public{}, "abc"));
  EXPECT_NE(derive_image_id(ImageScope::Silo{Uuid::random()}, "abc"),
            derive_image_id(ImageScope::Silo{Uuid::random()}, "abc"));
  // Empty text derives an id like any other instead of being refused.
  EXPECT_EQ(derive_image_id_v2("").to_string(), "d35f12dd-89b5-546a-a573-fbac8e213936");
}

TEST(ImagePin, ReadsAUuidAndAStamp) {
  // The split falls at the first @, so the stamp may hold more of them, as in a@b c. The UUID half
  // may be in upper case, braced or a urn and prints in plain lower case. For "@" both halves are
  // empty and the UUID is the one reported.
  const struct {
    std::string_view pin, want;
  } cases[] = {
      {"7D444840-9DC0-11D1-B245-5FFDCE74FAD2@20260101T000000Z",
       "7d444840-9dc0-11d1-b245-5ffdce74fad2 20260101T000000Z"},
      {"{7d444840-9dc0-11d1-b245-5ffdce74fad2}@a@b c",
       "7d444840-9dc0-11d1-b245-5ffdce74fad2 a@b c"},
      {"urn:uuid:7d444840-9dc0-11d1-b245-5ffdce74fad2@s", "7d444840-9dc0-11d1-b245-5ffdce74fad2 s"},
      {"7d444840-9dc0-11d1-b245-5ffdce74fad2@",
       R"(empty stamp in "7d444840-9dc0-11d1-b245-5ffdce74fad2@")"},
      {"@", R"(bad image uuid in "@": )"},
      {"",
       R"(expected <uuid>@<stamp>, got "": the stamp names the channel revision the image was published under)"},
  };
  for (const auto& c : cases) {
    auto pin = parse_image_pin(c.pin);
    auto text = pin ? pin->first.to_string() + " " + pin->second : pin.error().message();
    // Only the start is compared, because the bad UUID message may go on with a reason the table
    // leaves off.
    EXPECT_TRUE(text.starts_with(c.want)) << text;
  }
}

}  // namespace
}  // namespace corvel::store
