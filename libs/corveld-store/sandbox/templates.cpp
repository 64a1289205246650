/*
 * Describes templates, their builds, build contexts and log lines to the record layer, and holds
 * the checks on what may be stored of them. The template checks come in layers: the shape alone,
 * the shape with the description's characters, and the characters of a changed description alone.
 * Log lines are numbered and cut to size before storage, while documents, contexts and build
 * errors over their bound are refused instead of shortened.
 */
#include "corveld-store/sandbox/templates.hpp"

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/sandbox/spec.hpp"

namespace corvel::store {

namespace {

constexpr size_t MAX_BUILD_ERROR_CODE_BYTES = 64;
constexpr size_t MAX_BUILD_ERROR_MESSAGE_BYTES = 2048;

// Measures the document as it serializes, not as the client sent it, so whitespace between tokens
// in the request does not matter. `which` only names the document in the message.
Result<> check_document(std::string_view which, const record::Value& document) {
  const auto size = document.to_string().size();
  if (size > MAX_BUILD_DOCUMENT_BYTES)
    return conflict("build {} is {} bytes; at most {}", which, size, MAX_BUILD_DOCUMENT_BYTES);
  return {};
}

}  // namespace

CORVEL_RECORD(
    SandboxTemplate, doc("A tenant's template: a name and the builds its tags point at."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(name).doc("Unique within the project."),
    FIELD(description).defaulted(), FIELD(tags).defaulted().doc("Tag to build id."),
    FIELD(latest_build_id).defaulted().doc("The newest build, ready or not."),
    FIELD(generation).doc("Bumped by every write, so an update can be pinned to the read."),
    FIELD(created_at), FIELD(updated_at));

// Leaves the description's characters alone and checks just its length, so this can pass where
// `validate` refuses.
Result<> SandboxTemplate::validate_shape() const {
  TRY(check_sandbox_name("template name", name));
  if (description && description->size() > MAX_TEMPLATE_DESCRIPTION_BYTES)
    return conflict("template description is longer than {} bytes", MAX_TEMPLATE_DESCRIPTION_BYTES);
  if (tags.size() > MAX_TEMPLATE_TAGS)
    return conflict("a template holds at most {} tags", MAX_TEMPLATE_TAGS);
  // Only the tag names are checked; whether a build with the given id exists is not looked at.
  for (const auto& [tag, build] : tags) TRY(check_sandbox_name("template tag", tag));
  return {};
}

// The shape goes first, so the character check only ever sees a description within its length
// bound.
Result<> SandboxTemplate::validate() const {
  TRY(validate_shape());
  if (description) {
    if (auto shown = display_text("template description", *description); !shown)
      return as_store_error(shown.error());
  }
  return {};
}

Result<> SandboxTemplate::check_description_change(const SandboxTemplate& stored) const {
  // A removed or unchanged description passes without a look at its characters. An update to other
  // fields is therefore not refused over text that is already stored.
  if (!description || description == stored.description) return {};
  // Handed back as it is, unlike in `validate`, which converts the same failure to a store error.
  // Callers see a different kind of error from each.
  return display_text("template description", *description);
}

CORVEL_RECORD(SandboxBuildContext, doc("An uploaded Dockerfile build context."), FIELD(id),
              FIELD(tenant_id), FIELD(project_id), FIELD(size_bytes),
              FIELD(sha256).doc("Hex SHA-256 of the tar."), FIELD(created_at), FIELD(expires_at));

Result<> validate_build_context(const SandboxBuildContext& context, std::string_view bytes) {
  if (bytes.size() > MAX_BUILD_CONTEXT_BYTES)
    return conflict("a build context is at most {} bytes", MAX_BUILD_CONTEXT_BYTES);
  // The cap is tested first, so an oversized upload is reported as such even when its declared
  // size is also wrong. An empty context passes if it declares zero.
  if (context.size_bytes != bytes.size())
    return conflict("the build context size does not match its bytes");
  return {};
}

CORVEL_RECORD(SandboxBuildLogLine, doc("One stored line of build output."),
              FIELD(seq).doc("From 1, without gaps."), FIELD(at), FIELD(step).defaulted(),
              FIELD(stream).doc("`stdout`, `stderr` or `system`."), FIELD(line));

std::string bounded_log_line(std::string_view text) {
  if (text.size() <= MAX_BUILD_LOG_LINE_BYTES) return std::string(text);
  // Moves the cut back to the start of a character. With a two-byte character at bytes 2047 and
  // 2048, byte 2048 is a continuation, so the cut falls at 2047 and the whole character is
  // dropped. The early return above guarantees that byte 2048 exists.
  size_t cut = MAX_BUILD_LOG_LINE_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

// Lines beyond the room are dropped without an error; a caller learns of it by comparing the
// returned count with what it passed in. `last` must be the highest number already stored, or
// numbers would repeat or leave a gap.
std::vector<SandboxBuildLogLine> number_log_lines(uint64_t last,
                                                  std::vector<NewSandboxBuildLogLine> lines) {
  // The comparison keeps the unsigned subtraction from wrapping: a `last` above the limit gives no
  // room instead of a huge one. With 3998 stored there is room for 2.
  const uint64_t room = last <= MAX_BUILD_LOG_LINES ? MAX_BUILD_LOG_LINES - last : 0;
  std::vector<SandboxBuildLogLine> numbered;
  numbered.reserve(std::min<uint64_t>(room, lines.size()));
  for (auto& incoming : lines) {
    if (numbered.size() == room) break;
    // The size is read before the element is added, so the first line gets `last + 1`. After 3998,
    // two lines become 3999 and 4000.
    numbered.push_back({.seq = last + 1 + numbered.size(),
                        .at = incoming.at,
                        .step = incoming.step,
                        .stream = std::string(incoming.stream),
                        .line = bounded_log_line(incoming.line)});
    incoming.line = {};
  }
  return numbered;
}

CORVEL_ENUM(SandboxTemplateBuildStatus, doc("Where a build is."), MEMBER(Queued, "queued"),
            MEMBER(Building, "building"), MEMBER(Ready, "ready"), MEMBER(Failed, "failed"));

// Lists the active states by name, so a status added later counts as finished until it is added
// here.
bool is_active(SandboxTemplateBuildStatus status) {
  return status == SandboxTemplateBuildStatus::Queued ||
         status == SandboxTemplateBuildStatus::Building;
}

CORVEL_RECORD(SandboxTemplateBuildError,
              doc("Why a build failed, as a code a client can switch on and a message."),
              FIELD(code), FIELD(message));

CORVEL_RECORD(
    SandboxTemplateBuild, doc("One build of a template."), FIELD(id), FIELD(template_id),
    FIELD(tenant_id), FIELD(project_id), FIELD(status),
    FIELD(tag).doc("The tag that moves to this build once it is ready."),
    FIELD(source).doc("The source as a reader sees it. Never holds a credential."),
    FIELD(spec).doc("The spec a sandbox made from this build takes as defaults."),
    FIELD(image_id).defaulted().doc("The image a sandbox's root disk is cloned from, once ready."),
    FIELD(image_size_bytes).defaulted(),
    FIELD(digest).defaulted().doc("The digest an image reference resolved to."),
    FIELD(error).defaulted(),
    FIELD(builder_sandbox_id)
        .defaulted()
        .doc("The hidden sandbox the build runs in, while it exists."),
    FIELD(created_at), FIELD(started_at).defaulted(), FIELD(finished_at).defaulted(),
    FIELD(deadline_at).doc("A build still active past this is failed by the reaper."));

Result<> SandboxTemplateBuild::validate() const {
  TRY(check_sandbox_name("template tag", tag));
  TRY(check_document("source", source));
  TRY(check_document("spec", spec));
  // Lengths equal to the bounds pass. A longer code or message is refused and not trimmed, so
  // whoever records the failure has to shorten it first.
  if (error && (error->message.size() > MAX_BUILD_ERROR_MESSAGE_BYTES ||
                error->code.size() > MAX_BUILD_ERROR_CODE_BYTES))
    return conflict("build error is longer than the stored bound");
  return {};
}

}  // namespace corvel::store
