/*
 * Moves an attachment record between states, derives the gateway grant from it and checks mount
 * paths. FilesystemAttachment::apply takes either a state report or the start of a new operation,
 * and the operation_id it stores is what grant_for later compares against. An operation therefore
 * begins first, asks for its grant while the record is still attaching, and then reports the
 * resulting state.
 */
#include "corveld-store/services/filesystem_attachment.hpp"

#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(FilesystemAccess, MEMBER(Ro, "ro"), MEMBER(Rw, "rw"));

CORVEL_ENUM(FilesystemAttachmentState, MEMBER(Attaching, "attaching"), MEMBER(Attached, "attached"),
            MEMBER(Detaching, "detaching"), MEMBER(Failed, "failed"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(NasGrant, doc("One client address admitted to one export, for one attachment."),
              FIELD(filesystem_id), FIELD(instance_id), FIELD(ipv4), FIELD(access));

CORVEL_RECORD(FilesystemAttachmentChange::State,
              expected_as("struct variant FilesystemAttachmentChange::State"), FIELD(state),
              FIELD(reason));
CORVEL_RECORD(FilesystemAttachmentChange::Begin,
              expected_as("struct variant FilesystemAttachmentChange::Begin"), FIELD(operation_id),
              FIELD(expected_operation_id), FIELD(state));
CORVEL_UNION(FilesystemAttachmentChange, expected_as("enum FilesystemAttachmentChange"),
             ALTERNATIVE(State, "State"), ALTERNATIVE(Begin, "Begin"));

CORVEL_RECORD(FilesystemAttachment, omit_absent, FIELD(id), FIELD(filesystem_id), FIELD(tenant_id),
              FIELD(project_id), FIELD(instance_id), FIELD(nic_id), FIELD(vpc_id),
              FIELD(client_ipv4)
                  .doc("The instance's address when it was attached; the only address the "
                       "gateway admits for it."),
              FIELD(access), FIELD(mount_path), FIELD(state), FIELD(state_reason),
              FIELD(operation_id).doc("The saga driving the current transition."),
              FIELD(created_at), FIELD(updated_at));

using AttachmentState = FilesystemAttachmentState;

Result<NasGrant> FilesystemAttachment::grant_for(const Uuid& operation) const {
  // Both tests matter: the state stops a grant once the attachment has moved on, and the id stops
  // an older operation from obtaining one after a newer one has begun.
  if (state != AttachmentState::Attaching || operation_id != operation) {
    return conflict("attachment {} is no longer being attached", id.to_string());
  }
  return NasGrant{.filesystem_id = filesystem_id,
                  .instance_id = instance_id,
                  .ipv4 = client_ipv4,
                  .access = access};
}

Result<> FilesystemAttachment::apply(const FilesystemAttachmentChange& change, Time now) {
  if (const auto* set = change.get_if<FilesystemAttachmentChange::State>()) {
    // A late report such as Attached cannot undo a detach in progress. From Detaching, only
    // Detaching again or Failed is accepted; from other states, a report is taken as it is.
    if (state == AttachmentState::Detaching && set->state != AttachmentState::Detaching &&
        set->state != AttachmentState::Failed) {
      return conflict("attachment {} is detaching", id.to_string());
    }
    state = set->state;
    state_reason = set->reason;
  } else {
    // With two alternatives, a change that is not State must be Begin, so the pointer is not null.
    // A third alternative would need its own branch before this one.
    const auto& begin = *change.get_if<FilesystemAttachmentChange::Begin>();
    // A repeated Begin succeeds without touching updated_at. It must be tested before the expected
    // id, which no longer matches after the first run.
    if (operation_id == begin.operation_id) return {};
    if (operation_id != begin.expected_operation_id) {
      return conflict("attachment {} changed; read it again", id.to_string());
    }
    state = begin.state;
    state_reason.reset();
    operation_id = begin.operation_id;
  }
  updated_at = now;
  return {};
}

namespace {

// Compares against ASCII ranges, so the result does not depend on the locale and bytes of
// multibyte characters are refused.
bool clean_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

Error bad_path(std::string_view reason) {
  return Error(fmt::format("mount_path {}", reason));
}

}  // namespace

Result<> check_mount_path(std::string_view path) {
  if (path.size() > MOUNT_PATH_BYTES) return bad_path("is too long");
  if (!path.starts_with('/')) return bad_path("must be absolute");
  // The loop would refuse the root too, as an empty component, but with a less exact message.
  if (path == "/") return bad_path("cannot be the root");
  std::string_view rest = path.substr(1);
  while (true) {
    const auto slash = rest.find('/');
    // Without a further slash, find gives npos and substr takes the whole remainder. For
    // "/data/v1.2" the components are "data" and then "v1.2".
    const auto component = rest.substr(0, slash);
    // An empty component comes from a doubled or trailing slash: "/data/" leaves nothing after its
    // last slash. The dot names need their own test because clean_byte admits dots; "..data"
    // passes.
    if (component.empty() || component == "." || component == "..") {
      return bad_path("must be a clean path");
    }
    if (!std::ranges::all_of(component, clean_byte)) {
      return bad_path("may use only letters, digits, '-', '_', and '.'");
    }
    if (slash == std::string_view::npos) return {};
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace corvel::store
