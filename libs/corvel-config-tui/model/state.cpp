/*
 * Derives what the interview needs from its raw answers: the steps, the seats, node and capacity
 * totals, address suggestions and file names. The state's methods compute afresh at each call and
 * store nothing, so they cannot fall behind an edit. The mode decides the list of steps, and also
 * whether profiles count towards capacity and whose layout applies.
 */
#include "corvel-config-tui/model/state.hpp"

#include <algorithm>

#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-tui/model/readings.hpp"

namespace corvel::config::tui {

std::string_view step_name(StepKind step) {
  // Indexed by the enum's value, so the names must stay in the order of `StepKind`.
  constexpr std::string_view NAMES[] = {"Mode",     "Hardware", "Policy", "Network",
                                        "Services", "Cluster",  "Node",   "Review"};
  return NAMES[static_cast<size_t>(step)];
}

uint32_t seat_floor(FaultTolerance tolerance) {
  return nodes_needed(tolerance == FaultTolerance::Unknown ? FaultTolerance::OneNode : tolerance);
}

AdminServices NetworkForm::admin_auto_defaults() const {
  auto subnet = parse_subnet(non_blank(nets[ADMIN].cidr));
  if (!subnet || admin_host_private) return {};

  // Signed 64-bit arithmetic keeps the offsets from wrapping at either end of the address space.
  int64_t base = span_of(*subnet).first.bits;
  int64_t broadcast = span_of(*subnet).last.bits;
  auto address = [](int64_t bits) { return Ipv4Addr{static_cast<uint32_t>(bits)}.to_string(); };
  auto host = [&](int64_t offset) { return address(std::min(base + offset, broadcast - 2)); };
  return {.rendezvous_vip = address(std::min(base + 5, broadcast - 1)),
          .infra = {host(10), host(49)},
          .cn = {host(50), host(149)},
          .pxe = {host(150), address(std::max(base + 1, broadcast - 2))}};
}

// The hash is taken from the member, as the parameter has been moved from by then; `facts` must
// therefore stay declared before `facts_hash`.
FactsContext::FactsContext(Facts facts, std::string source)
    : facts(std::move(facts)),
      facts_hash(config::facts_hash(this->facts)),
      source(std::move(source)) {}

std::optional<std::string> FactsContext::server_uuid() const {
  return facts.identity ? facts.identity->server_uuid : std::nullopt;
}

// The arrays are static because the returned span only refers to them.
std::span<const StepKind> InterviewState::steps() const {
  static constexpr StepKind GENESIS[] = {StepKind::Mode,    StepKind::Hardware, StepKind::Policy,
                                         StepKind::Network, StepKind::Services, StepKind::Review};
  static constexpr StepKind JOIN[] = {StepKind::Mode, StepKind::Cluster, StepKind::Review};
  static constexpr StepKind STANDALONE[] = {StepKind::Mode, StepKind::Node, StepKind::Review};

  if (mode == Mode::Join) return JOIN;
  if (mode == Mode::Standalone) return STANDALONE;
  return GENESIS;
}

StepKind InterviewState::current_step() const {
  // The index may be past the end of a shorter list: 5 reads as 2, the review, when joining.
  // `step` itself is left as it is.
  return steps()[std::min(step, steps().size() - 1)];
}

uint32_t InterviewState::cp_seats() const {
  // Clamped as 64-bit before narrowing, so a negative or oversized override cannot wrap. With a
  // floor of 3, "1" gives 3 and "7" gives 7.
  return std::clamp<int64_t>(js_int(seats_override).value_or(0), seat_floor(fault_tolerance),
                             UINT32_MAX);
}

uint64_t InterviewState::total_nodes() const {
  // Each quantity can fill 32 bits, so the sum needs more.
  uint64_t total = 0;
  for (const auto& profile : profiles) total += profile.qty_n();
  return total;
}

zfs::Recommendation InterviewState::recommendation(const Profile& profile) const {
  if (mode != Mode::Standalone) return profile.recommendation();
  return zfs::recommend(profile.disk_count_n(), standalone_layout, profile.disk_size_gb_n());
}

double InterviewState::usable_gb_estimate() const {
  // Joining, or having no mode yet, counts no capacity even if profiles are held.
  if (mode != Mode::Genesis && mode != Mode::Standalone) return 0;

  double total = 0;
  for (const auto& profile : profiles) total += recommendation(profile).usable_gb * profile.qty_n();
  return total;
}

std::string InterviewState::safe_name() const {
  return sanitize_name(name, "corvel");
}

std::string InterviewState::suggested_file_name() const {
  return fmt::format("{}.answers.json", safe_name());
}

}  // namespace corvel::config::tui
