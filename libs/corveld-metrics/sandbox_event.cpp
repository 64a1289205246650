/*
 * Converts, bounds and splits the values inside sandbox event rows, and describes the rows for the
 * record layer. Digests and VM names pass through text forms: a malformed digest is refused,
 * whereas an overlong name is shortened. Usage intervals are cut at hour boundaries in whole
 * milliseconds, with `time_of_millis` turning each cut back into an instant. The tables at the end
 * give the enum values and row types their words, and those words are separate from the C++ names.
 */
#include "corveld-metrics/sandbox_event.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::metrics {
namespace {

constexpr size_t MAX_VM_NAME_BYTES = 64;
constexpr int64_t MILLIS_PER_HOUR = 3'600'000;

// Integer division rounds toward zero, which is one too high for negative inexact results. For
// -1500 and 1000 it gives -1 with a remainder, so 1 is taken off to reach -2.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

std::optional<Time> time_of_millis(int64_t millis) {
  // Flooring keeps the sub-second part from going negative before the epoch: -1500 becomes second
  // -2 plus 500,000,000 nanoseconds.
  const int64_t seconds = floor_div(millis, 1000);
  const Time t = Time::from_unix(seconds, (millis - seconds * 1000) * 1'000'000);
  // An instant that reads back with different seconds could not hold the requested one.
  if (t.unix_seconds() != seconds) return std::nullopt;
  return t;
}

Result<CommandDigest> CommandDigest::parse(std::string_view hex) {
  auto bytes = from_hex(hex);
  // The length check must come before the copy, which writes into a fixed array of 32 bytes.
  if (!bytes || bytes->size() != 32) return fail("a command digest is 64 hexadecimal digits");
  CommandDigest digest;
  std::ranges::copy(*bytes, digest.bytes.begin());
  return digest;
}

std::string CommandDigest::to_hex() const {
  // Qualified because the member of the same name hides the free function.
  return corvel::to_hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

VmName VmName::make(std::string_view text) {
  // Starts at the byte limit and steps back while the first byte left out is a UTF-8 continuation
  // byte. With 63 ASCII bytes and then a two-byte character, byte 64 is a continuation, so the cut
  // moves to 63 and the character is dropped whole. Text within the limit is kept as it is.
  size_t n = std::min(text.size(), MAX_VM_NAME_BYTES);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  VmName name;
  name.name_ = std::string(text.substr(0, n));
  return name;
}

// An amount of 100 from 10:30 to 12:15 spans 105 minutes and gives pieces of 30, 60 and 15
// minutes. The first two get 28 and 57, rounded down, and the last gets the remaining 15, so the
// pieces add up to the original amount.
std::vector<SandboxUsageIntervalRow> SandboxUsageIntervalRow::split_at_hours() const {
  const int64_t s = start.unix_millis();
  const int64_t e = end.unix_millis();
  // An empty or reversed interval comes back as one unchanged row, which also keeps `total` above
  // zero for the division below.
  if (s >= e) return {*this};

  // Widened before subtracting, because the distance between two 64-bit values may not fit in 64
  // bits.
  const uint128 total = static_cast<uint128>(static_cast<int128>(e) - s);
  std::vector<SandboxUsageIntervalRow> pieces;
  uint64_t shared = 0;
  int64_t p = s;
  while (true) {
    // The next hour boundary strictly after `p`, counted from the epoch. When `p` is itself a
    // boundary this is a full hour later, so every round makes progress.
    const int64_t h = (floor_div(p, MILLIS_PER_HOUR) + 1) * MILLIS_PER_HOUR;
    // Using `>=` means an end exactly on the hour adds no empty piece. The piece that reaches
    // `MAX_PIECES` is made the last and stretches to `e`.
    const bool last = h >= e || pieces.size() + 1 == MAX_PIECES;
    const int64_t q = last ? e : h;
    uint64_t piece_amount = 0;
    if (last) {
      piece_amount = saturating_sub<uint64_t>(amount, shared);
    } else {
      piece_amount = static_cast<uint64_t>(uint128{amount} * static_cast<uint128>(q - p) / total);
    }
    shared = saturating_add(shared, piece_amount);

    SandboxUsageIntervalRow piece = *this;
    piece.start = time_of_millis(p).value_or(start);
    piece.end = time_of_millis(q).value_or(end);
    // No share exceeds `amount`, so the narrowing loses nothing.
    piece.amount = static_cast<uint32_t>(piece_amount);
    pieces.push_back(piece);
    if (last) return pieces;
    p = q;
  }
}

CORVEL_ENUM(LifecycleEvent, MEMBER(Created, "created"), MEMBER(Ready, "ready"),
            MEMBER(Stopping, "stopping"), MEMBER(Stopped, "stopped"), MEMBER(Reaping, "reaping"),
            MEMBER(Failed, "failed"), MEMBER(Deleted, "deleted"), MEMBER(Phase, "phase"),
            MEMBER(Paused, "paused"), MEMBER(Resumed, "resumed"), MEMBER(Forked, "forked"),
            MEMBER(Snapshotted, "snapshotted"), MEMBER(Restored, "restored"),
            MEMBER(ExecStarted, "exec_started"));

CORVEL_ENUM(LifecyclePhase, MEMBER(ZoneCreate, "zone_create"), MEMBER(ZoneBoot, "zone_boot"),
            MEMBER(VmmStart, "vmm_start"), MEMBER(AgentHandshake, "agent_handshake"));

CORVEL_ENUM(LifecycleSource, MEMBER(Api, "api"), MEMBER(Node, "node"), MEMBER(Reaper, "reaper"));

CORVEL_ENUM(LifecycleReason, MEMBER(Requested, "requested"), MEMBER(TimeLimit, "time_limit"),
            MEMBER(IdleTimeout, "idle_timeout"), MEMBER(Error, "error"));

CORVEL_ENUM(ExecOp, MEMBER(Run, "run"), MEMBER(Spawn, "spawn"));

CORVEL_ENUM(ExecTermKind, MEMBER(Exited, "exited"), MEMBER(Signaled, "signaled"),
            MEMBER(TimedOut, "timed_out"), MEMBER(OutputQuota, "output_quota"),
            MEMBER(AgentFailed, "agent_failed"));

CORVEL_ENUM(UsageState, MEMBER(Running, "running"), MEMBER(Paused, "paused"),
            MEMBER(Stopped, "stopped"));

CORVEL_TEXT(CommandDigest, "a command digest", CommandDigest::parse, &CommandDigest::to_hex);

// Fits `make` to the fallible reader signature; it does not fail, so a long name is cut on reading
// and not rejected.
static Result<VmName> read_vm_name(std::string_view text) {
  return VmName::make(text);
}
CORVEL_TEXT(VmName, "a VM name", read_vm_name, &VmName::to_string);

CORVEL_RECORD(SandboxLifecycleRow, FIELD(sandbox_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(first_id), FIELD(second_id), FIELD(at), FIELD(event),
              FIELD(ready_millis).defaulted(), FIELD(phase), FIELD(phase_millis).defaulted(),
              FIELD(source), FIELD(reason), FIELD(snapshot_id));

CORVEL_RECORD(SandboxExecRow, FIELD(sandbox_id), FIELD(tenant_id), FIELD(first_id),
              FIELD(second_id), FIELD(at), FIELD(command_digest), FIELD(op), FIELD(term),
              FIELD(duration_millis), FIELD(exit_code), FIELD(signal));

CORVEL_RECORD(CnVmmWedgeRow, FIELD(vm_name), FIELD(cn_id), FIELD(vm_id), FIELD(sandbox_id),
              FIELD(stranded_bytes), FIELD(at));

CORVEL_RECORD(SandboxUsageIntervalRow, FIELD(sandbox_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(cn_id), FIELD(memory_bytes), FIELD(start), FIELD(end), FIELD(amount),
              FIELD(vcpus), FIELD(state));

CORVEL_RECORD(SandboxEgressDeniedRow, FIELD(destination), FIELD(sandbox_id), FIELD(tenant_id),
              FIELD(project_id), FIELD(second_id), FIELD(at), FIELD(count), FIELD(via));

// A new row type needs an alternative here with its own word, as well as a place in the header's
// `CORVEL_ONE_OF` list.
CORVEL_UNION(SandboxEvent, internal("kind"), ALTERNATIVE(SandboxLifecycleRow, "lifecycle"),
             ALTERNATIVE(SandboxExecRow, "exec"), ALTERNATIVE(CnVmmWedgeRow, "vmm_wedge"),
             ALTERNATIVE(SandboxUsageIntervalRow, "usage_interval"),
             ALTERNATIVE(SandboxEgressDeniedRow, "egress_denied"));

}  // namespace corvel::metrics
