/*
 * Compares this machine's clock with the first time server that answers and steps it when the two
 * are too far apart; warnings and changes go to the event log, not to the caller. Server names are
 * looked up through the IPv4 resolvers of the answers. The clock is read and set through a
 * TimeSource, which also supplies the kernel text that bounds how old a believable answer can be.
 * Apart from that, a search of an install's log lines turns a certificate date failure into
 * advice.
 */
#include "corvel-setupd/service/install/clock_check.hpp"

#include <cmath>
#include <ctime>
#include <limits>

#include <sys/utsname.h>

#include "corvel-base/address.hpp"
#include "corvel-base/number.hpp"
#include "corvel-settings/settings.hpp"
#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/network/probes.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd::clock_check {
namespace {

constexpr double TOLERANCE_SECONDS = 60;

// Casting a double of 2^63 or more to int64_t is undefined, so such a value becomes the largest
// int64_t; the negated comparison sends NaN the same way.
int64_t saturated(double value) {
  if (!(value < 9.2233720368547758e18)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

}  // namespace

std::optional<std::string> failure_note(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (line.find("certificate not valid yet") != std::string::npos ||
        line.find("certificate expired") != std::string::npos)
      return std::string(
          "This machine's clock is wrong, so it does not trust the download server's certificate. "
          "Set the date and time in the firmware setup, then try again.");
  }
  return std::nullopt;
}

std::optional<double> platform_built(std::string_view version) {
  const size_t underscore = version.rfind('_');
  // Without an underscore the whole text is the stamp. "joyent_20250101T000000Z" leaves the 16
  // characters "20250101T000000Z", which give 1735689600.
  const std::string_view stamp =
      underscore == std::string_view::npos ? version : version.substr(underscore + 1);
  std::tm parts{};
  const char* end = ::strptime(std::string(stamp).c_str(), "%Y%m%dT%H%M%SZ", &parts);
  // strptime stops at the end of its pattern and ignores what follows, so the length is checked as
  // well.
  if (stamp.size() != 16 || end == nullptr) return std::nullopt;
  return static_cast<double>(::timegm(&parts));
}

TimeSource system_time() {
  return {.now = preflight::now,
          .set = [](double time) -> Result<> {
            // Rounding down keeps the nanoseconds from being negative, which clock_settime
            // refuses: -1.25 becomes -2 s and 750000000 ns.
            const double whole = std::floor(time);
            const timespec to{.tv_sec = saturated(whole),
                              .tv_nsec = saturated((time - whole) * 1'000'000'000)};
            if (::clock_settime(CLOCK_REALTIME, &to) != 0) return last_os_error();
            return {};
          },
          .version =
              [] {
                utsname name{};
                return ::uname(&name) == 0 ? std::string(name.version) : std::string();
              }};
}

void sync(EventLog& log, const config::Answers& answers, const TimeSource& time) {
  const auto& definition = answers.definition();
  std::vector<Ipv4Addr> dns;
  for (const auto& resolver : storage::two_resolvers(definition.resolvers)) {
    // A resolver that is not an IPv4 address is left out.
    if (auto address = Ipv4Addr::parse(resolver)) dns.push_back(*address);
  }
  std::vector<std::string> servers = definition.ntp;
  if (!answers.datacenter || servers.empty()) servers = {std::string(settings::SETUPD_NTP_HOST)};

  std::optional<std::pair<std::string, double>> answered;
  for (const auto& server : servers) {
    const auto address = preflight::time_server_address(server, dns);
    if (!address) continue;
    if (const auto told = preflight::server_time(*address)) {
      answered.emplace(server, *told);
      break;
    }
  }
  if (!answered) {
    log.push(
        "warning: no time server answered, so this machine's clock is not checked. If it is far "
        "off, the download of the control plane fails.");
    return;
  }
  const auto& [server, server_time] = *answered;
  // Positive when this machine is ahead: a clock at 1000 against a server at 900 gives 100, which
  // is over the tolerance.
  const double difference = time.now() - server_time;
  const std::string description = fmt::format("{} {} {}", preflight::roughly(difference),
                                              difference > 0 ? "ahead of" : "behind", server);
  if (std::fabs(difference) <= TOLERANCE_SECONDS) return;
  // A time from before the running system was built cannot be right, so it must not reach the
  // clock. A version text without a readable stamp skips this test.
  if (const auto built = platform_built(time.version()); built && *built > server_time) {
    log.push(fmt::format(
        "warning: this machine's clock is {}, but {} gives a time before this system was built, "
        "so the clock is left alone.",
        description, server));
    return;
  }
  if (auto set = time.set(server_time); !set) {
    log.push(fmt::format("warning: this machine's clock is {} and could not be set: {}",
                         description, set.error().joined()));
    return;
  }
  log.push(fmt::format("This machine's clock was {} and has been set from it.", description));
}

}  // namespace corvel::setupd::clock_check
