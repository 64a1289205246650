/*
 * Looks up one zone with `zoneadm` and turns the result into a `ZoneInfo` or a `ZoneadmError`.
 * `lookup` sorts the outcomes in order: a child that did not run, then a failed exit, whose
 * standard error decides between an unknown zone and any other failure, then the first line with
 * text, which goes to `parse_zoneadm_line`. The socket and door paths are worked out from the
 * zonepath or the name at each call, without checking that anything exists there.
 */
#include "corveld-cn-platform/zoneadm.hpp"

#include <charconv>
#include <vector>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {

Error zoneadm_failure(ZoneadmError::Kind kind) {
  return Error::of(ZoneadmError{std::move(kind)});
}

/// `zonepath` joined with a relative part, one "/" between them.
Path beneath(const Path& zonepath, std::string_view relative) {
  const std::string& base = zonepath.native();
  // Adding the "/" to an empty base would turn the relative part into an absolute path on the
  // host.
  if (base.empty()) return Path(relative);
  if (base.back() == '/') return Path(base + std::string(relative));
  return Path(base + "/" + std::string(relative));
}

// `std::from_chars` takes no plus sign, so a single one is removed first: "+5" reads as 5 and
// "++5" is refused. The whole field must be used up, so "4x" gives nothing, and neither does the
// lone "-" of a zone that is not running.
std::optional<int64_t> zone_id_of(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty() || field.starts_with('+')) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || value == -1) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Path ZoneInfo::vnc_socket() const {
  return beneath(zonepath, "root/tmp/vm.vnc");
}
Path ZoneInfo::kvm_serial_socket() const {
  return beneath(zonepath, "root/tmp/vm.console");
}
Path ZoneInfo::zone_connect_door() const {
  return beneath(zonepath, "root/var/run/corvel/zoneconnect.door");
}
// Built from the zone's name and not its zonepath: this socket lies outside the zone's own tree.
std::string ZoneInfo::zone_console_socket() const {
  return fmt::format("/var/run/zones/{}.console_sock", name);
}

std::string ZoneadmError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(e.program, e.source); },
          [](const Exit& e) {
            return exit_failure_text("zoneadm", e.exit_status.to_string(), e.stderr_text);
          },
          [](const NotFound& e) { return fmt::format("zone {} not found", e.zone); },
          [](const Parse& e) {
            return fmt::format("could not parse `zoneadm list -p` output: {}", quote(e.line));
          },
      },
      kind);
}

const ZoneadmError* zoneadm_error_in(const Error& error) {
  return error.find<ZoneadmError>();
}

// The text is lowered before the search, so the phrase here must stay in lower case. A match makes
// `lookup` answer `NotFound` instead of `Exit`.
bool stderr_matches_no_such_zone(std::string_view stderr_text) {
  return ascii_lower(stderr_text).find("no such zone configured") != std::string::npos;
}

std::optional<ZoneInfo> parse_zoneadm_line(std::string_view line) {
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);

  // Starting with one empty field means that n unescaped colons give n + 1 fields. Empty ones are
  // kept, since the fields are told apart by position.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // `a\:b` becomes the single field `a:b`. A backslash that ends the line has nothing to take
    // and is kept.
    if (c == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (c == ':') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // Fields past the sixth are ignored. Only the name must have text; an id or UUID that does not
  // read is left absent and does not fail the line.
  if (fields.size() < 6 || fields[1].empty()) return std::nullopt;

  ZoneInfo info;
  info.zone_id = zone_id_of(fields[0]);
  info.name = std::move(fields[1]);
  info.state = std::move(fields[2]);
  info.zonepath = Path(std::move(fields[3]));
  if (auto uuid = Uuid::parse(fields[4])) info.uuid = *uuid;
  info.brand = std::move(fields[5]);
  return info;
}

Result<ZoneInfo> ZoneadmTool::lookup(std::string_view zone) const {
  ProcessSpec spec{.argv = {zoneadm_path_.native(), "-z", std::string(zone), "list", "-p"},
                   .inherit_stdin = true,
                   .timeout = 60s};
  auto ran = run_tool(spec);
  if (!ran) return zoneadm_failure(ZoneadmError::Spawn{zoneadm_path_, ran.error()});

  if (!ran->status.success()) {
    std::string complaint = from_utf8_lossy(ran->err);
    if (stderr_matches_no_such_zone(complaint)) {
      return zoneadm_failure(ZoneadmError::NotFound{std::string(zone)});
    }
    return zoneadm_failure(ZoneadmError::Exit{ran->status, std::move(complaint)});
  }

  const std::string out = from_utf8_lossy(ran->out);
  for (std::string_view line : split(out, "\n")) {
    line = trim(line);
    if (line.empty()) continue;
    // Either way the loop ends at the first line with text, so a bad line is reported and not
    // skipped.
    if (auto info = parse_zoneadm_line(line)) return std::move(*info);
    return zoneadm_failure(ZoneadmError::Parse{std::string(line)});
  }
  // A run that succeeds but prints only blank lines counts as an unknown zone too.
  return zoneadm_failure(ZoneadmError::NotFound{std::string(zone)});
}

}  // namespace corvel::cn_platform
