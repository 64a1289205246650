/*
 * Runs the VM tool's lookup, reads its JSON output into an array and, unless told otherwise, drops
 * the marked VMs. Each way a lookup can fail becomes a `QuarnError` alternative wrapped in the
 * general `Error`, which callers can take apart again with `quarn_error_in`. The remaining helpers
 * trim a listed object to chosen fields and recognise one particular complaint of the tool.
 */
#include "corveld-cn-platform/vesprix/quarn.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {

/// The VMs of a full node, with every field asked for.
constexpr size_t LARGEST_LISTING = 64 << 20;

}  // namespace

// The visitor needs a case for every alternative of `Kind`, so a new one has to be given its text
// here before this compiles. `Exit` carries no program path, hence the fixed name.
std::string QuarnError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(e.program, e.source); },
          [](const Exit& e) {
            return exit_failure_text("quarn", e.exit_status.to_string(), e.stderr_text);
          },
          [](const NotFound& e) { return fmt::format("VM {} not found", e.vm); },
          [](const AlreadyInState& e) { return fmt::format("VM {} is already {}", e.vm, e.state); },
          [](const Json& e) { return fmt::format("failed to parse quarn JSON: {}", e.reason); },
          [](const Timeout& e) {
            return fmt::format("quarn exceeded its {}-second deadline", e.seconds);
          },
      },
      kind);
}

Error quarn_failure(QuarnError::Kind kind) {
  return Error::of(QuarnError{std::move(kind)});
}

// Asks for the same type that `quarn_failure` wraps, so the two have to change together.
const QuarnError* quarn_error_in(const Error& error) {
  return error.find<QuarnError>();
}

void retain_fields(record::Value& value, const std::vector<std::string>& names) {
  auto* object = value.as_object();
  if (!object) return;
  // The named members are moved to a fresh object that then replaces the old one, which discards
  // the rest. A name the object lacks is left out, not added as null.
  record::Object kept;
  for (const auto& name : names) {
    if (auto taken = object->take(name)) kept.set(name, std::move(*taken));
  }
  *object = std::move(kept);
}

bool quarn_stderr_matches_no_such_zone(std::string_view stderr_text) {
  for (const auto line : lines(stderr_text)) {
    if (line.find("No such zone configured") != std::string_view::npos) return true;
  }
  return false;
}

// An element that is not an object is never marked, so `lookup` keeps it.
bool is_do_not_inventory(const record::Value& vm) {
  return vm.is_object() && vm["do_not_inventory"].as_bool() == true;
}

Result<record::Array> QuarnTool::lookup(const std::vector<std::string>& fields,
                                        MarkedVms marked) const {
  const ProcessSpec spec{.argv = {quarn_path_.native(), "lookup", "-j", "-o", join(fields, ",")},
                         .inherit_stdin = true,
                         .timeout = 2min,
                         .max_kept = LARGEST_LISTING};
  auto ran = run_tool(spec);
  if (!ran) return quarn_failure(QuarnError::Spawn{quarn_path_, std::move(ran.error())});
  // The exit status is tested before the output is parsed, so whatever a failed run printed is
  // reported through its error text and never taken for a listing.
  if (!ran->status.success()) {
    return quarn_failure(QuarnError::Exit{ran->status, from_utf8_lossy(ran->err)});
  }
  auto listed = record::from_json<record::Array>(from_utf8_lossy(ran->out));
  if (!listed) return quarn_failure(QuarnError::Json{listed.error().joined()});
  // The mark is looked for in the listed elements themselves, so one printed without it stays.
  if (marked == MarkedVms::Drop) std::erase_if(*listed, is_do_not_inventory);
  return std::move(*listed);
}

}  // namespace corvel::cn_platform
