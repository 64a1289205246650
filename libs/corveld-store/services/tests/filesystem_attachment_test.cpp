/*
 * Covers the mount path check and the changes an attachment record accepts. A Begin change hands
 * the record to a new operation, provided the expected one still owns it; a State change sets
 * state and reason. A grant is given only to the owning operation while the record is attaching.
 * `apply` runs a change at T1 and fails the test if a refused one altered the record.
 */
#include "corveld-store/services/filesystem_attachment.hpp"

#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

using State = FilesystemAttachmentState;
using Change = FilesystemAttachmentChange;

const Time T0 = Time::from_unix(1'800'000'000);
const Time T1 = T0 + std::chrono::seconds(60);

Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
// OWNER holds the record that `attachment` builds, and OTHER is the operation that competes with
// it.
const Uuid OWNER = id(1), OTHER = id(2);

// The reason "as read" is there to be replaced: an accepted State change overwrites it and a
// takeover by Begin clears it.
FilesystemAttachment attachment(State state) {
  return {.id = id(20),
          .filesystem_id = id(21),
          .instance_id = id(22),
          .client_ipv4 = Ipv4Addr::parse("10.0.0.7").take(),
          .access = FilesystemAccess::Rw,
          .mount_path = "/data",
          .state = state,
          .state_reason = "as read",
          .operation_id = OWNER,
          .created_at = T0,
          .updated_at = T0};
}

std::string outcome(const Result<>& result) {
  return result ? "<accepted>" : result.error().message();
}

std::string apply(FilesystemAttachment& a, const Change& change) {
  const auto before = record::to_json(a);
  auto applied = a.apply(change, T1);
  // Covers refusals only. An accepted change that does nothing looks like any other here, so the
  // last case of the apply test compares the JSON itself.
  if (!applied) EXPECT_EQ(record::to_json(a), before);
  return outcome(applied);
}

TEST(MountPath, CleanAbsolutePathsOnly) {
  const std::string chars = "may use only letters, digits, '-', '_', and '.'";
  // "é" takes two bytes in UTF-8, so 100 of them after the slash make 201 bytes and 99 make 199.
  // The first is too long and the second fails only on its characters, which shows that the limit
  // of 200 counts bytes.
  std::string two_byte_100 = "/", two_byte_99 = "/";
  for (int n = 0; n < 100; ++n) two_byte_100 += "é";
  for (int n = 0; n < 99; ++n) two_byte_99 += "é";
  // Several rows fix the order of the checks: 201 spaces are "too long" before they are "not
  // absolute". In "/a b/../c" the bad character is reported, not the "..", because it comes in an
  // earlier component. Names that merely start with dots, such as "/..." and "/.cache", are
  // ordinary.
  const std::pair<std::string, std::string> cases[] = {
      {"/data", ""},
      {"/mnt/shared-1", ""},
      {"/a/b.c_d", ""},
      {"/...", ""},
      {"/.cache", ""},
      {"/etc", ""},
      {"/" + std::string(199, 'a'), ""},
      {"/" + std::string(200, 'a'), "is too long"},
      {std::string(201, ' '), "is too long"},
      {two_byte_100, "is too long"},
      {two_byte_99, chars},
      {"", "must be absolute"},
      {"data/x", "must be absolute"},
      {"/", "cannot be the root"},
      {"//", "must be a clean path"},
      {"/data/", "must be a clean path"},
      {"/a//b", "must be a clean path"},
      {"/a/./b", "must be a clean path"},
      {"/a/../b", "must be a clean path"},
      {"/my data", chars},
      {"/a:b", chars},
      {"/a b/../c", chars},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(outcome(check_mount_path(path)),
              reason.empty() ? "<accepted>" : "mount_path " + reason)
        << path;
  }
}

TEST(FilesystemAttachment, GrantOnlyWhileItsOperationAttaches) {
  const auto attaching = attachment(State::Attaching);
  const auto grant = attaching.grant_for(OWNER).take();
  EXPECT_EQ(grant, (NasGrant{id(21), id(22), attaching.client_ipv4, FilesystemAccess::Rw}));
  const std::string refused =
      "conflict: attachment 00000000-0000-4000-8000-000000000020 is no longer being attached";
  // Right state, wrong operation. The loop below has the right operation in the wrong state, and
  // both get the same text.
  EXPECT_EQ(attaching.grant_for(OTHER).error().message(), refused);
  for (auto state : {State::Attached, State::Detaching, State::Failed, State::Unknown}) {
    EXPECT_EQ(attachment(state).grant_for(OWNER).error().message(), refused);
  }
}

TEST(FilesystemAttachment, ApplyFencesBeginAndHoldsDetaching) {
  const std::string detaching =
      "conflict: attachment 00000000-0000-4000-8000-000000000020 is detaching";
  const std::string changed =
      "conflict: attachment 00000000-0000-4000-8000-000000000020 changed; read it again";
  struct Case {
    State from;
    Change change;
    std::string outcome;
  };
  // A Begin lists the new operation, the expected owner and the new state. A detaching record
  // refuses a State change to Attached but takes Failed or Detaching, while a Begin that names the
  // current owner may still move it to Attached. The last row expects OTHER where OWNER holds the
  // record, so it is told to read again.
  const Case cases[] = {
      {State::Detaching, Change::State{State::Attached, std::nullopt}, detaching},
      {State::Detaching, Change::State{State::Failed, "gone"}, "<accepted>"},
      {State::Detaching, Change::State{State::Detaching, "again"}, "<accepted>"},
      {State::Attached, Change::State{State::Attaching, std::nullopt}, "<accepted>"},
      {State::Detaching, Change::Begin{OTHER, OWNER, State::Attached}, "<accepted>"},
      {State::Attached, Change::Begin{OTHER, OTHER, State::Detaching}, changed},
  };
  for (const auto& [from, change, text] : cases) {
    auto a = attachment(from);
    ASSERT_EQ(apply(a, change), text) << record::to_json(change);
    if (text != "<accepted>") continue;
    EXPECT_EQ(a.updated_at, T1);
    if (const auto* set = change.get_if<Change::State>()) {
      EXPECT_EQ(a.state, set->state);
      EXPECT_EQ(a.state_reason, set->reason);
    } else {
      // The one accepted Begin in the table carries Attached, so the state is written out here; a
      // further row with another state would need this changed.
      EXPECT_EQ(a.state, State::Attached);
      EXPECT_EQ(a.operation_id, OTHER);
      EXPECT_EQ(a.state_reason, std::nullopt);
    }
  }

  auto owned = attachment(State::Attached);
  const auto before = record::to_json(owned);
  // The operation already owns the record, so this counts as a repeat: it is accepted without
  // effect, although the expected owner does not match and the state differs. Not even
  // `updated_at` moves.
  EXPECT_EQ(apply(owned, Change::Begin{OWNER, OTHER, State::Failed}), "<accepted>");
  EXPECT_EQ(record::to_json(owned), before);
}

TEST(FilesystemAttachment, JsonAndSchema) {
  auto a = attachment(State::Attached);
  a.state_reason.reset();
  const auto json = record::to_json(a);
  // An unset reason is left out and not written as null, which fits its absence from the required
  // list below.
  EXPECT_EQ(json.find("state_reason"), std::string::npos);
  EXPECT_EQ(record::from_json<FilesystemAttachment>(json).take(), a);
  EXPECT_FALSE(record::from_json<FilesystemAccess>(R"("unknown")"));
  // An unrecognised state reads as Unknown, whereas an unrecognised access mode is an error.
  EXPECT_EQ(record::from_json<State>(R"("parked")").take(), State::Unknown);
  const auto schema = record::schema_of<FilesystemAttachment>(record::SchemaSettings::data_model());
  EXPECT_EQ(record::to_json(record::member_of(schema, "required")),
            R"(["access","client_ipv4","created_at","filesystem_id","id","instance_id",)"
            R"("mount_path","nic_id","operation_id","project_id","state","tenant_id",)"
            R"("updated_at","vpc_id"])");
  // The change is wrapped in an object keyed by its kind. This also fixes which id is which: the
  // first member of `Begin` is the new operation and the second the expected owner.
  auto change = record::from_json<Change>(
      R"({"Begin":{"operation_id":"00000000-0000-4000-8000-000000000002",)"
      R"("expected_operation_id":"00000000-0000-4000-8000-000000000001","state":"detaching"}})");
  const Change begin = Change::Begin{OTHER, OWNER, State::Detaching};
  EXPECT_EQ(std::move(change).take(), begin);
}

}  // namespace
}  // namespace corvel::store
