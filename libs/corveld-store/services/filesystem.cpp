/*
 * Checks requests for filesystems and moves a stored filesystem record through its lifecycle. A
 * request passes NewFilesystem::validate, which uses the size check and the profile catalogue;
 * later edits reach the record as a FilesystemChange given to Filesystem::apply, which visits it
 * with Applier. The record's operation_id is the fence: a change that starts an operation names
 * the id it expects to replace, and one that ends a resize must carry the id now held. A resize
 * runs from ResizeBegin, through ResizeAdopt if another operation takes it over, to a commit,
 * abort or settle, with pending_size_bytes holding the target meanwhile.
 */
#include "corveld-store/services/filesystem.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/format.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

CORVEL_ENUM(FilesystemStorageClass,
            doc("Durability of a profile's data, as the DorvaFS master names its classes."),
            MEMBER(Replicated2, "replicated2"), MEMBER(Replicated3, "replicated3"));

CORVEL_ENUM(FilesystemState, MEMBER(Creating, "creating"), MEMBER(Available, "available"),
            MEMBER(Resizing, "resizing"), MEMBER(Deleting, "deleting"), MEMBER(Failed, "failed"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(FilesystemProfile, doc("A profile a tenant chooses at create."), FIELD(name),
              FIELD(description), FIELD(storage_class));

CORVEL_RECORD(
    NewFilesystem, omit_absent, deny_unknown,
    doc("A tenant's request for a new filesystem. Tenant and project come from the "
        "authorized selectors, never from the body."),
    FIELD(name), FIELD(description),
    FIELD(profile).doc("A profile from `GET /v1/filesystem-profiles`; `general` by default."),
    FIELD(size_bytes),
    FIELD(vpc).doc("The VPC the filesystem is served into. Defaults to the project's only VPC."),
    FIELD(labels).omit_empty());

CORVEL_RECORD(Filesystem, omit_absent, FIELD(id), FIELD(name), FIELD(description), FIELD(silo_id),
              FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id),
              FIELD(deployment_id).doc("The DorvaFS deployment that holds the volume."),
              FIELD(volume_id).doc("Set once the master has created the volume."), FIELD(profile),
              FIELD(size_bytes), FIELD(state), FIELD(state_reason),
              FIELD(operation_id).doc("The saga driving the current transitional state."),
              FIELD(pending_size_bytes).doc("The size a resize in progress is moving to."),
              FIELD(labels).omit_empty(), FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(FilesystemChange::State, expected_as("struct variant FilesystemChange::State"),
              FIELD(state), FIELD(reason));
CORVEL_RECORD(FilesystemChange::Begin, expected_as("struct variant FilesystemChange::Begin"),
              FIELD(operation_id), FIELD(expected_operation_id), FIELD(state));
CORVEL_RECORD(FilesystemChange::BeginPurge,
              expected_as("struct variant FilesystemChange::BeginPurge"), FIELD(operation_id),
              FIELD(expected_operation_id));
CORVEL_NEWTYPE(FilesystemChange::VolumeCreated, volume_id);
CORVEL_RECORD(FilesystemChange::ResizeBegin,
              expected_as("struct variant FilesystemChange::ResizeBegin"), FIELD(operation_id),
              FIELD(expected_operation_id), FIELD(size_bytes));
CORVEL_RECORD(FilesystemChange::ResizeCommit,
              expected_as("struct variant FilesystemChange::ResizeCommit"), FIELD(operation_id));
CORVEL_RECORD(FilesystemChange::ResizeAbort,
              expected_as("struct variant FilesystemChange::ResizeAbort"), FIELD(operation_id),
              FIELD(reason));
CORVEL_RECORD(FilesystemChange::ResizeSettle,
              expected_as("struct variant FilesystemChange::ResizeSettle"), FIELD(operation_id),
              FIELD(size_bytes));
CORVEL_RECORD(FilesystemChange::ResizeAdopt,
              expected_as("struct variant FilesystemChange::ResizeAdopt"), FIELD(operation_id),
              FIELD(expected_operation_id), FIELD(reason));
// Filesystem::apply visits these alternatives with Applier, so each one needs a matching
// operator() there or the visit does not compile.
CORVEL_UNION(FilesystemChange, expected_as("enum FilesystemChange"), ALTERNATIVE(State, "State"),
             ALTERNATIVE(Begin, "Begin"), ALTERNATIVE(BeginPurge, "BeginPurge"),
             ALTERNATIVE(VolumeCreated, "VolumeCreated"), ALTERNATIVE(ResizeBegin, "ResizeBegin"),
             ALTERNATIVE(ResizeCommit, "ResizeCommit"), ALTERNATIVE(ResizeAbort, "ResizeAbort"),
             ALTERNATIVE(ResizeSettle, "ResizeSettle"), ALTERNATIVE(ResizeAdopt, "ResizeAdopt"));

// Builds a fresh vector on each call, so callers own what they get. The entry named by
// DEFAULT_FILESYSTEM_PROFILE has to stay in the list, because NewFilesystem::validate looks that
// name up when a request gives no profile.
std::vector<FilesystemProfile> filesystem_profiles() {
  return {{.name = std::string(DEFAULT_FILESYSTEM_PROFILE),
           .description = "Three rack-distinct replicas; synchronous commit",
           .storage_class = FilesystemStorageClass::Replicated3}};
}

std::optional<FilesystemProfile> filesystem_profile(std::string_view name) {
  // The loop keeps the temporary vector alive until it ends, and the match is moved out of it, so
  // the result owns its strings. The comparison is exact, including case.
  for (auto& profile : filesystem_profiles()) {
    if (profile.name == name) return std::move(profile);
  }
  return std::nullopt;
}

namespace {

// The name limit also bounds label keys. The refusal texts in validate() spell out 1024, 32 and
// 256, so a changed limit needs its text changed too.
constexpr size_t NAME_BYTES = 63;
constexpr size_t DESCRIPTION_BYTES = 1024;
constexpr size_t LABELS = 32;
constexpr size_t LABEL_VALUE_BYTES = 256;

Error refusal(std::string text) {
  return Error(std::move(text));
}

/// A failed text check, as its text alone.
Result<> plain(Result<> checked) {
  if (!checked) return refusal(checked.error().message());
  return {};
}

}  // namespace

Result<> check_filesystem_size(uint64_t size_bytes) {
  if (size_bytes < MIN_FILESYSTEM_BYTES || size_bytes > MAX_FILESYSTEM_BYTES) {
    return refusal(fmt::format("size_bytes must be between {} and {}", MIN_FILESYSTEM_BYTES,
                               MAX_FILESYSTEM_BYTES));
  }
  // The minimum, 2^30 bytes, doubles as the unit of one GiB, so raising it would also coarsen the
  // allowed steps. For example, 1.5 GiB is 1610612736 bytes: it passes the range check, leaves a
  // remainder of 536870912 and is refused. Zero never gets here, since it is below the minimum.
  if (size_bytes % MIN_FILESYSTEM_BYTES != 0) {
    return refusal("size_bytes must be a whole number of GiB");
  }
  return {};
}

Result<> NewFilesystem::validate() const {
  TRY(plain(check_basics("name", name, NAME_BYTES, false)));
  TRY(check_filesystem_size(size_bytes));
  // The limit counts bytes, not characters, so text outside ASCII reaches it sooner. An absent
  // description passes.
  if (description && description->size() > DESCRIPTION_BYTES) {
    return refusal("description is at most 1024 bytes");
  }
  if (labels.size() > LABELS) return refusal("at most 32 labels");
  for (const auto& [key, value] : labels) {
    TRY(plain(check_basics("label key", key, NAME_BYTES, false)));
    // Label values are held to a length alone; an empty value passes.
    if (value.size() > LABEL_VALUE_BYTES) {
      return refusal(fmt::format("label {} is longer than 256 bytes", key));
    }
  }
  // Only an absent profile falls back to the default. One that is present but empty is looked up
  // as it stands and refused.
  const std::string_view chosen = profile ? std::string_view(*profile) : DEFAULT_FILESYSTEM_PROFILE;
  if (!filesystem_profile(chosen)) {
    return refusal(fmt::format("profile {} is not offered", quote(chosen)));
  }
  return {};
}

Result<> check_filesystem_name(std::span<const Filesystem> existing, const Filesystem& candidate) {
  for (const auto& other : existing) {
    // Skipping the candidate's own id lets a filesystem already in the list be checked again
    // without clashing with itself.
    if (other.id != candidate.id && other.name == candidate.name) {
      return conflict("a filesystem named {} already exists in this project", candidate.name);
    }
  }
  return {};
}

namespace {

using State = FilesystemState;

// The moves that State, Begin and BeginPurge may make. Creating and Deleting can end in Available
// or Failed or go to Deleting; Available, Resizing and Failed can go only to Deleting. Resizing
// and Unknown are never targets here: a resize starts through ResizeBegin, which checks the state
// itself, and ends through finish().
bool may_move(State from, State to) {
  switch (from) {
    case State::Creating:
    case State::Deleting:
      return to == State::Available || to == State::Deleting || to == State::Failed;
    case State::Available:
    case State::Resizing:
    case State::Failed:
      return to == State::Deleting;
    case State::Unknown:
      return false;
  }
  return false;
}

/// Applies the checks and the effect of one change; `true` when the record changed.
struct Applier {
  Filesystem& fs;

  Error cannot_move(State to) const {
    return conflict("filesystem {} cannot go from {} to {}", fs.name, fs.state, to);
  }
  Error stale() const { return conflict("filesystem {} changed; read it again", fs.name); }
  Error not_owner() const {
    return conflict("filesystem {} belongs to another operation", fs.name);
  }
  Error not_resizing() const {
    return conflict("filesystem {} is {}, not resizing", fs.name, fs.state);
  }

  // Compares and swaps the fence. If the record holds operation A, a change that expects A and
  // brings B succeeds and leaves B; a second change that still expects A is then stale, and so is
  // a repeat of the first. pending_size_bytes is left alone, so a deletion begun during a resize
  // keeps the larger charge in charged_size.
  Result<bool> begin(const Uuid& operation_id, const Uuid& expected, State to) {
    if (fs.operation_id != expected) return stale();
    if (!may_move(fs.state, to)) return cannot_move(to);
    fs.state = to;
    fs.state_reason.reset();
    fs.operation_id = operation_id;
    return true;
  }

  /// The checks that commit, abort and settle share; `false` when the resize already ended.
  Result<bool> ending(const Uuid& operation_id) const {
    // Ownership is tested before the state, so an operation whose resize was adopted by another is
    // refused even if that resize has since ended.
    if (fs.operation_id != operation_id) return not_owner();
    // The same operation finding the filesystem available means its resize was already finished,
    // so a repeated commit, abort or settle succeeds without writing.
    if (fs.state == State::Available) return false;
    if (fs.state != State::Resizing) return not_resizing();
    return true;
  }

  Result<bool> operator()(const FilesystemChange::State& change) {
    // Staying in the same state is allowed besides the listed moves, which lets a change replace
    // only the reason. A change without a reason clears the old one.
    if (change.state != fs.state && !may_move(fs.state, change.state)) {
      return cannot_move(change.state);
    }
    fs.state = change.state;
    fs.state_reason = change.reason;
    return true;
  }
  Result<bool> operator()(const FilesystemChange::Begin& change) {
    return begin(change.operation_id, change.expected_operation_id, change.state);
  }
  Result<bool> operator()(const FilesystemChange::BeginPurge& change) {
    return begin(change.operation_id, change.expected_operation_id, State::Deleting);
  }
  Result<bool> operator()(const FilesystemChange::VolumeCreated& change) {
    // Sending the same volume id again is accepted; a different one is refused, so a recorded
    // volume is never swapped. The state does not move here.
    if (fs.volume_id && *fs.volume_id != change.volume_id) {
      return conflict("filesystem {} already has a volume", fs.name);
    }
    fs.volume_id = change.volume_id;
    return true;
  }
  Result<bool> operator()(const FilesystemChange::ResizeBegin& change) {
    if (fs.operation_id != change.expected_operation_id) return stale();
    if (fs.state != State::Available) {
      return conflict("filesystem {} is {}, not available", fs.name, fs.state);
    }
    fs.state = State::Resizing;
    fs.state_reason.reset();
    fs.operation_id = change.operation_id;
    // size_bytes keeps its old value until a commit or settle, while charged_size counts the
    // pending size at once if it is larger.
    fs.pending_size_bytes = change.size_bytes;
    return true;
  }
  Result<bool> operator()(const FilesystemChange::ResizeCommit& change) {
    const bool resizing = TRY(ending(change.operation_id));
    if (!resizing) return false;
    if (fs.pending_size_bytes) fs.size_bytes = *fs.pending_size_bytes;
    finish(std::nullopt);
    return true;
  }
  Result<bool> operator()(const FilesystemChange::ResizeAbort& change) {
    const bool resizing = TRY(ending(change.operation_id));
    if (!resizing) return false;
    // size_bytes was never changed by the resize, so clearing the pending size is enough to return
    // to the old one.
    finish(change.reason);
    return true;
  }
  Result<bool> operator()(const FilesystemChange::ResizeSettle& change) {
    const bool resizing = TRY(ending(change.operation_id));
    if (!resizing) return false;
    std::optional<std::string> reason;
    // With a size of 10 GiB and 20 pending, settling at 10 gives "did not complete", at 20 gives
    // no reason, and at 15 gives the volume's own capacity. If no size is pending, the second
    // comparison is unequal as well.
    if (change.size_bytes == fs.size_bytes) {
      reason = "the resize did not complete";
    } else if (change.size_bytes != fs.pending_size_bytes) {
      reason = "the resize settled at the volume's own capacity";
    }
    fs.size_bytes = change.size_bytes;
    finish(std::move(reason));
    return true;
  }
  Result<bool> operator()(const FilesystemChange::ResizeAdopt& change) {
    if (fs.state != State::Resizing) return not_resizing();
    // A repeat by the new owner changes nothing. This must come before the expected-id test, which
    // would refuse the repeat because the fence has already moved on.
    if (fs.operation_id == change.operation_id) return false;
    if (fs.operation_id != change.expected_operation_id) return not_owner();
    fs.operation_id = change.operation_id;
    fs.state_reason = change.reason;
    return true;
  }

  // Shared end of commit, abort and settle. operation_id stays in place, which is how ending()
  // recognises a repeat from the same operation.
  void finish(std::optional<std::string> reason) {
    fs.state = State::Available;
    fs.pending_size_bytes.reset();
    fs.state_reason = std::move(reason);
  }
};

}  // namespace

Result<> Filesystem::apply(const FilesystemChange& change, Time now) {
  // Every variant checks before its first write, so a refusal leaves the record whole.
  const bool changed = TRY(std::visit(Applier{*this}, change.choice));
  // A repeat that changed nothing leaves updated_at as it was.
  if (changed) updated_at = now;
  return {};
}

int64_t charged_size(const Filesystem& filesystem) {
  uint64_t size = filesystem.size_bytes;
  // Growing from 10 to 20 GiB is charged as 20 from the start; shrinking from 20 to 10 stays at 20
  // until the resize ends.
  if (filesystem.pending_size_bytes && *filesystem.pending_size_bytes > size) {
    size = *filesystem.pending_size_bytes;
  }
  // The cap comes before the cast, so a huge unsigned value cannot turn into a negative charge.
  return static_cast<int64_t>(std::min<uint64_t>(size, std::numeric_limits<int64_t>::max()));
}

Error filesystem_exists(const Uuid& id) {
  return conflict("filesystem {} already exists", id);
}

Error filesystem_attached(const Filesystem& filesystem) {
  return conflict("filesystem {} is attached; detach it first", filesystem.name);
}

Result<> check_removable(const Filesystem& filesystem) {
  if (filesystem.state == FilesystemState::Deleting) return {};
  return conflict("filesystem {} is {}, not deleting", filesystem.name,
                  record::wire_name(filesystem.state));
}

}  // namespace corvel::store
