/*
 * Checks how filesystem create requests are validated, how stored records accept or refuse
 * changes, and how both read and write as JSON. Records come from one fixture owned by OWNER and
 * stamped T0. Changes go through a helper that applies them at T1 and turns the result into text,
 * so a table can hold acceptances and refusals side by side. The resize test is one long sequence
 * on a single record, where each step depends on the owner and state left by the one before.
 */
#include "corveld-store/services/filesystem.hpp"

#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

using State = FilesystemState;
using Change = FilesystemChange;

// 2^30, or 1073741824, the lower bound quoted in the range refusal. The 64-bit type matters
// because 64 * 1024 * GIB is 2^46 = 70368744177664, which would not fit in 32 bits.
constexpr uint64_t GIB = uint64_t{1} << 30;
const Time T0 = Time::from_unix(1'800'000'000);
// The fixture is stamped T0 and changes are applied at T1, so updated_at tells a change that wrote
// the record from one that was accepted without touching it.
const Time T1 = T0 + std::chrono::seconds(60);

// Pads n with zeros to twelve decimal digits, so id(10) ends in 000000000010 and can be recognised
// in expected JSON.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
const Uuid OWNER = id(1), OTHER = id(2), VOLUME = id(3);

// The state and the pending size are not tied together here, so a caller wanting a realistic
// Resizing record has to pass the pending size too. The reason starts non-null so that a change
// which clears it can be told from one which leaves it alone.
Filesystem filesystem(State state, std::optional<uint64_t> pending = std::nullopt) {
  return {.id = id(10),
          .name = "shared",
          .profile = "general",
          .size_bytes = 8 * GIB,
          .state = state,
          .state_reason = "as read",
          .operation_id = OWNER,
          .pending_size_bytes = pending,
          .created_at = T0,
          .updated_at = T0};
}

// An error that carries no StoreError gets a prefix, so a refusal of the wrong kind fails the
// comparison even when its message is right.
std::string refusal_text(const Result<>& result) {
  if (result) return "<accepted>";
  const auto* cause = result.error().find<StoreError>();
  if (!cause) return "not a store error: " + result.error().message();
  return result.error().message();
}

/// The outcome of one change; a refusal must leave the JSON as it was.
std::string apply(Filesystem& fs, const Change& change) {
  // Taken before the call because apply changes the record in place. Comparing JSON text covers
  // each member that is written out, without naming them.
  const auto before = record::to_json(fs);
  auto applied = fs.apply(change, T1);
  // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used in
  // a function that returns a string.
  if (!applied) EXPECT_EQ(record::to_json(fs), before);
  return refusal_text(applied);
}

// Compares the message alone and, unlike refusal_text, does not look for a StoreError inside the
// error.
std::string validate(const NewFilesystem& request) {
  auto checked = request.validate();
  return checked ? "<accepted>" : checked.error().message();
}

// The smallest size that passes, with the optional members left unset, so a case fails for what it
// edits and nothing else.
NewFilesystem request() {
  return {.name = "shared", .size_bytes = GIB};
}

// Two-digit keys k00, k01 and so on keep the entries distinct, so the map really holds count
// labels, for counts up to 100 in equal-width keys.
FilesystemLabels labels(size_t count) {
  FilesystemLabels out;
  for (size_t n = 0; n < count; ++n) out[fmt::format("k{:02}", n)] = "v";
  return out;
}

// Rows with two faults pin the order of the checks. Name \"a/b\" with size 0 reports the name, and
// GIB - 1, which is neither in range nor whole, reports the range. Thirty-two labels plus a bad
// key report the count. Labels are then taken in key order: \"a\" with an overlong value is
// reported before \"b/\", and \"a/\" before an overlong \"b\".
TEST(NewFilesystem, ValidateTakesTheFirstFault) {
  const auto with = [](auto edit) {
    auto r = request();
    edit(r);
    return r;
  };
  const std::string range = "size_bytes must be between 1073741824 and 70368744177664";
  const std::string whole = "size_bytes must be a whole number of GiB";
  const std::pair<NewFilesystem, std::string> cases[] = {
      {request(), "<accepted>"},
      {with([](auto& r) { r.size_bytes = 64 * 1024 * GIB; }), "<accepted>"},
      {with([](auto& r) { r.size_bytes = 0; }), range},
      {with([](auto& r) { r.size_bytes = GIB - 1; }), range},
      {with([](auto& r) { r.size_bytes = 64 * 1024 * GIB + 1; }), range},
      {with([](auto& r) { r.size_bytes = GIB + 1; }), whole},
      {with([](auto& r) { r.name = "a/b"; }),
       "name contains '/' which is reserved for key separators"},
      {with([](auto& r) { r.name = std::string(64, 'n'); }), "name exceeds 63 bytes (64 given)"},
      {with([](auto& r) { r.name = "a/b", r.size_bytes = 0; }),
       "name contains '/' which is reserved for key separators"},
      {with([](auto& r) { r.description = std::string(1024, 'd'); }), "<accepted>"},
      {with([](auto& r) { r.description = std::string(1025, 'd'); }),
       "description is at most 1024 bytes"},
      {with([](auto& r) { r.labels = labels(32); }), "<accepted>"},
      {with([](auto& r) { (r.labels = labels(32))[" bad"] = "v"; }), "at most 32 labels"},
      {with([](auto& r) { r.labels = {{"b/", "v"}, {"a", std::string(257, 'v')}}; }),
       "label a is longer than 256 bytes"},
      {with([](auto& r) { r.labels = {{"k", std::string(256, 'v')}}; }), "<accepted>"},
      {with([](auto& r) { r.labels = {{"b", std::string(257, 'v')}, {"a/", "v"}}; }),
       "label key contains '/' which is reserved for key separators"},
      {with([](auto& r) { r.profile = "general"; }), "<accepted>"},
      {with([](auto& r) { r.profile = ""; }), "profile \"\" is not offered"},
      {with([](auto& r) { r.profile = "fast\""; }), "profile \"fast\\\"\" is not offered"},
  };
  for (const auto& [r, text] : cases) EXPECT_EQ(validate(r), text) << record::to_json(r);
  // The size check called on its own gives the same texts as the whole request, so both callers
  // see one wording.
  EXPECT_EQ(check_filesystem_size(GIB + 1).error().message(), whole);
  EXPECT_EQ(check_filesystem_size(0).error().message(), range);
}

TEST(NewFilesystem, NamesClashExactlyWithinTheProject) {
  auto candidate = filesystem(State::Creating);
  // The id has to differ from the fixture's, because a record with the same id counts as the
  // candidate itself and does not clash. The existing record is being deleted, which shows that it
  // holds its name until it is gone.
  candidate.id = id(11);
  auto deleting = filesystem(State::Deleting);
  const Filesystem existing[] = {deleting};
  EXPECT_EQ(refusal_text(check_filesystem_name(existing, candidate)),
            "conflict: a filesystem named shared already exists in this project");
  EXPECT_TRUE(check_filesystem_name(existing, deleting));  // itself
  // Names are compared by exact case, so \"Shared\" can stand beside \"shared\".
  candidate.name = "Shared";
  EXPECT_TRUE(check_filesystem_name(existing, candidate));
}

TEST(FilesystemApply, StateAndBeginFollowTheTable) {
  struct Case {
    State from;
    Change change;
    std::string outcome;
  };
  // Begin and BeginPurge take the new operation first and the operation the caller last read
  // second. The fixture holds OWNER, so {OTHER, OWNER} matches, while {OTHER, OTHER} is stale and
  // asks for a fresh read. Available to available passes as a plain State change but is refused as
  // a Begin.
  const Case cases[] = {
      {State::Available, Change::State{State::Available, std::nullopt}, "<accepted>"},
      {State::Creating, Change::State{State::Failed, "no volume"}, "<accepted>"},
      {State::Available, Change::State{State::Failed, std::nullopt},
       "conflict: filesystem shared cannot go from available to failed"},
      {State::Unknown, Change::State{State::Unknown, std::nullopt}, "<accepted>"},
      {State::Unknown, Change::State{State::Deleting, std::nullopt},
       "conflict: filesystem shared cannot go from unknown to deleting"},
      {State::Deleting, Change::Begin{OTHER, OWNER, State::Available}, "<accepted>"},
      {State::Available, Change::Begin{OTHER, OWNER, State::Available},
       "conflict: filesystem shared cannot go from available to available"},
      {State::Available, Change::Begin{OTHER, OTHER, State::Deleting},
       "conflict: filesystem shared changed; read it again"},
      {State::Deleting, Change::BeginPurge{OTHER, OWNER}, "<accepted>"},
      {State::Resizing, Change::BeginPurge{OTHER, OWNER}, "<accepted>"},
      {State::Unknown, Change::BeginPurge{OTHER, OWNER},
       "conflict: filesystem shared cannot go from unknown to deleting"},
      {State::Failed, Change::BeginPurge{OTHER, OTHER},
       "conflict: filesystem shared changed; read it again"},
  };
  for (const auto& [from, change, outcome] : cases) {
    // Gives the Resizing row a pending size, so the check below can show that a purge leaves it in
    // place.
    auto fs = filesystem(from, from == State::Resizing ? std::optional(16 * GIB) : std::nullopt);
    // Stops the test on a mismatch, because the field checks below make sense only for a change
    // that ended as the row says.
    ASSERT_EQ(apply(fs, change), outcome) << record::to_json(change);
    if (outcome != "<accepted>") continue;
    EXPECT_EQ(fs.updated_at, T1);
    // A State change writes the given reason even when it is null, replacing \"as read\", and
    // leaves the owning operation alone. The begin changes do the reverse with the owner: they
    // hand it to the new operation and clear the reason.
    if (const auto* state = change.get_if<Change::State>()) {
      EXPECT_EQ(fs.state, state->state);
      EXPECT_EQ(fs.state_reason, state->reason);
      EXPECT_EQ(fs.operation_id, OWNER);
    } else {
      EXPECT_EQ(fs.operation_id, OTHER);
      EXPECT_EQ(fs.state_reason, std::nullopt);
      EXPECT_EQ(fs.pending_size_bytes,
                from == State::Resizing ? std::optional(16 * GIB) : std::nullopt);
    }
  }
}

TEST(FilesystemApply, VolumeIsSetOnce) {
  auto fs = filesystem(State::Unknown);
  EXPECT_EQ(apply(fs, Change::VolumeCreated{VOLUME}), "<accepted>");
  // Reporting the same volume again is accepted, so a repeated step does no harm; a different
  // volume is refused and the first one stays.
  EXPECT_EQ(apply(fs, Change::VolumeCreated{VOLUME}), "<accepted>");
  EXPECT_EQ(apply(fs, Change::VolumeCreated{OTHER}),
            "conflict: filesystem shared already has a volume");
  EXPECT_EQ(fs.volume_id, VOLUME);
}

TEST(FilesystemApply, AResizeIsOwnedUntilItEnds) {
  auto fs = filesystem(State::Available);
  // The second id is the expected current operation. The record still belongs to OWNER, so OTHER
  // is stale here.
  EXPECT_EQ(apply(fs, Change::ResizeBegin{OTHER, OTHER, 16 * GIB}),
            "conflict: filesystem shared changed; read it again");
  EXPECT_EQ(apply(fs, Change::ResizeCommit{OWNER}), "<accepted>");  // nothing to end
  // Still T0, which shows that the commit was accepted without writing the record.
  EXPECT_EQ(fs.updated_at, T0);
  EXPECT_EQ(apply(fs, Change::ResizeBegin{OTHER, OWNER, 16 * GIB}), "<accepted>");
  EXPECT_EQ(fs.state, State::Resizing);
  EXPECT_EQ(fs.pending_size_bytes, 16 * GIB);
  // The old size stays in force during the resize; the 16 GiB target is held apart until a commit.
  EXPECT_EQ(fs.size_bytes, 8 * GIB);
  EXPECT_EQ(fs.state_reason, std::nullopt);
  // OTHER is now the right expected owner, so it is the state alone that refuses this second
  // resize.
  EXPECT_EQ(apply(fs, Change::ResizeBegin{OWNER, OTHER, 32 * GIB}),
            "conflict: filesystem shared is resizing, not available");
  EXPECT_EQ(apply(fs, Change::ResizeCommit{OWNER}),
            "conflict: filesystem shared belongs to another operation");
  // The expected owner VOLUME is wrong, yet this passes because OTHER already owns the resize.
  // Repeating an adoption is therefore harmless, and its reason is dropped.
  EXPECT_EQ(apply(fs, Change::ResizeAdopt{OTHER, VOLUME, "ignored"}), "<accepted>");
  EXPECT_EQ(fs.state_reason, std::nullopt);  // already the owner: nothing changed
  EXPECT_EQ(apply(fs, Change::ResizeAdopt{OWNER, VOLUME, "taken over"}),
            "conflict: filesystem shared belongs to another operation");
  // Here the expected owner matches, so ownership moves to OWNER, and the commit below is accepted
  // where the same one was refused earlier.
  EXPECT_EQ(apply(fs, Change::ResizeAdopt{OWNER, OTHER, "taken over"}), "<accepted>");
  EXPECT_EQ(fs.state_reason, "taken over");
  EXPECT_EQ(apply(fs, Change::ResizeCommit{OWNER}), "<accepted>");
  EXPECT_EQ(fs.state, State::Available);
  EXPECT_EQ(fs.size_bytes, 16 * GIB);
  EXPECT_EQ(fs.pending_size_bytes, std::nullopt);
  EXPECT_EQ(fs.state_reason, std::nullopt);
  // OWNER is the correct current owner, so the refusal comes from the resize having ended.
  EXPECT_EQ(apply(fs, Change::ResizeAdopt{OTHER, OWNER, "late"}),
            "conflict: filesystem shared is available, not resizing");

  auto failed = filesystem(State::Failed);
  EXPECT_EQ(apply(failed, Change::ResizeAbort{OWNER, "gave up"}),
            "conflict: filesystem shared is failed, not resizing");
  auto resizing = filesystem(State::Resizing, 16 * GIB);
  EXPECT_EQ(apply(resizing, Change::ResizeAbort{OWNER, "gave up"}), "<accepted>");
  // An abort drops back to the old 8 GiB, stores the given reason and leaves the operation id as
  // it was.
  EXPECT_EQ(resizing.size_bytes, 8 * GIB);
  EXPECT_EQ(resizing.state_reason, "gave up");
  EXPECT_EQ(resizing.operation_id, OWNER);
}

TEST(FilesystemApply, SettleNamesWhereTheVolumeEnded) {
  // Columns are old size, pending size, settled size and reason. The old size is compared first,
  // so 8, 8, 8 counts as not completed even though it also equals the pending size. Reaching the
  // pending 16 leaves no reason, and 12, matching neither, is the volume's own capacity.
  const std::tuple<uint64_t, std::optional<uint64_t>, uint64_t, std::optional<std::string>>
      cases[] = {
          {8 * GIB, 16 * GIB, 8 * GIB, "the resize did not complete"},
          {8 * GIB, 8 * GIB, 8 * GIB, "the resize did not complete"},
          {8 * GIB, 16 * GIB, 16 * GIB, std::nullopt},
          {8 * GIB, 16 * GIB, 12 * GIB, "the resize settled at the volume's own capacity"},
          {8 * GIB, std::nullopt, 12 * GIB, "the resize settled at the volume's own capacity"}};
  for (const auto& [size, pending, settled, reason] : cases) {
    auto fs = filesystem(State::Resizing, pending);
    fs.size_bytes = size;
    ASSERT_EQ(apply(fs, Change::ResizeSettle{OWNER, settled}), "<accepted>");
    EXPECT_EQ(fs.size_bytes, settled);
    EXPECT_EQ(fs.state_reason, reason) << settled;
    EXPECT_EQ(fs.state, State::Available);
    EXPECT_EQ(fs.pending_size_bytes, std::nullopt);
  }
}

TEST(FilesystemJson, FormsAndSchemas) {
  auto refused = record::from_json<NewFilesystem>(R"({"name":"a","size_bytes":1,"vpc_id":null})");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("unknown field `vpc_id`"), std::string::npos);

  // Reading does not check ranges: a size of 1 byte parses here, and would be refused by validate.
  const auto read = record::from_json<NewFilesystem>(R"({"name":"a","size_bytes":1})").take();
  EXPECT_EQ(read.profile, std::nullopt);
  EXPECT_EQ(record::to_json(read), R"({"name":"a","size_bytes":1})");

  auto fs = filesystem(State::Available);
  fs.labels = {{"z", "1"}, {"a", "2"}};
  auto json = record::to_json(fs);
  EXPECT_NE(json.find(R"("labels":{"a":"2","z":"1"})"), std::string::npos);
  // Position 1 is just after the opening brace. A stored record ignores a member it does not know,
  // where a create request refuses one.
  json.insert(1, R"("extra":[1],)");
  EXPECT_EQ(record::from_json<Filesystem>(json).take(), fs);
  // An unfamiliar state reads as Unknown instead of failing the whole record, but the storage
  // class has no such fallback and refuses even the word \"unknown\".
  EXPECT_EQ(record::from_json<State>(R"("gone")").take(), State::Unknown);
  EXPECT_FALSE(record::from_json<FilesystemStorageClass>(R"("unknown")"));

  const auto settings = record::SchemaSettings::data_model();
  const auto schema = record::schema_of<Filesystem>(settings);
  // The profile is required in a stored record although a request may leave it out, as the
  // request's shorter list below shows.
  EXPECT_EQ(record::to_json(record::member_of(schema, "required")),
            R"(["created_at","deployment_id","id","name","operation_id","profile",)"
            R"("project_id","silo_id","size_bytes","state","tenant_id","updated_at","vpc_id"])");
  const auto request = record::schema_of<NewFilesystem>(settings);
  EXPECT_EQ(record::to_json(record::member_of(request, "required")), R"(["name","size_bytes"])");
  EXPECT_EQ(record::to_json(record::member_of(request, "additionalProperties")), "false");
  const auto classes = record::schema_of<FilesystemStorageClass>(settings);
  EXPECT_EQ(record::to_json(record::member_of(classes, "enum")),
            R"(["replicated2","replicated3"])");
}

TEST(FilesystemJson, ChangesAreExternallyTagged) {
  // The variant name is the single outer key. VolumeCreated holds a bare id under it, the others
  // an object, and an unset reason is written as null.
  const std::pair<Change, std::string> cases[] = {
      {Change::VolumeCreated{VOLUME},
       R"({"VolumeCreated":"00000000-0000-4000-8000-000000000003"})"},
      {Change::State{State::Failed, std::nullopt}, R"({"State":{"state":"failed","reason":null}})"},
      {Change::ResizeCommit{OWNER},
       R"({"ResizeCommit":{"operation_id":"00000000-0000-4000-8000-000000000001"}})"},
  };
  for (const auto& [change, json] : cases) {
    EXPECT_EQ(record::to_json(change), json);
    EXPECT_EQ(record::from_json<Change>(json).take(), change);
  }
  // A missing reason is accepted as well as a null one, so writers may leave it out.
  EXPECT_TRUE(record::from_json<Change>(R"({"State":{"state":"failed"}})"));
}

}  // namespace
}  // namespace corvel::store
