/*
 * Composes `fdbcli` command texts from checked input. The three address commands go through
 * `command`, which runs `validate_addrs` before it joins anything; `fdb_configure_exec` checks its
 * mode against a fixed list instead. Nothing is executed here.
 */
#include "corveld-store/infra/fdb_exec.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/infra/fdb_address.hpp"

namespace corvel::store {
namespace {

constexpr std::array<std::string_view, 3> REDUNDANCY_MODES = {"single", "double", "triple"};

// `FdbAddress::parse` admits no blanks or separators other than dots and colons, so an address
// that passes stays a single word of the command.
Result<std::string> command(std::string_view verb, std::string_view label,
                            const std::vector<std::string>& addresses) {
  TRY(validate_addrs(label, addresses));
  return fmt::format("{} {}", verb, join(addresses, " "));
}

}  // namespace

Result<> validate_addrs(std::string_view label, const std::vector<std::string>& addresses) {
  // Without addresses, `exclude` and `coordinators` make `fdbcli` show the current state instead
  // of changing it.
  if (addresses.empty()) return Error(fmt::format("{} address set must not be empty", label));
  for (const auto& address : addresses) {
    if (auto parsed = FdbAddress::parse(address); !parsed) {
      return Error(fmt::format("{} address {}", label, parsed.error().message()));
    }
  }
  return {};
}

Result<std::string> fdb_configure_exec(std::string_view redundancy_mode) {
  if (std::ranges::find(REDUNDANCY_MODES, redundancy_mode) == REDUNDANCY_MODES.end()) {
    return Error(fmt::format("unknown redundancy mode {}; only {} are configured",
                             quote(redundancy_mode), join(REDUNDANCY_MODES, "/")));
  }
  return fmt::format("configure {}", redundancy_mode);
}

Result<std::string> fdb_coordinators_exec(const std::vector<std::string>& addresses) {
  return command("coordinators", "coordinator", addresses);
}

Result<std::string> fdb_exclude_exec(const std::vector<std::string>& addresses, bool no_wait) {
  return command(no_wait ? "exclude no_wait" : "exclude", "exclude", addresses);
}

Result<std::string> fdb_include_exec(const std::vector<std::string>& addresses) {
  return command("include", "include", addresses);
}

}  // namespace corvel::store
