// What the billing commands share. The control plane talks to the billing service; these commands
// steer it, a silo at a time, and print what it reports.
#pragma once

#include "corvel-admin-client/billing.hpp"
#include "corveladm/commands/metering/report.hpp"

namespace corveladm::commands::metering {

extern const Command CATALOG;
extern const Command CUSTOMER;
extern const Command EXPORT;
extern const Command POLICY;
extern const Command RESOLVE_HOLD;
extern const Command RESOLUTIONS;
extern const Command RESOLUTION_PLAN;

struct SiloArgs {
  Uuid silo;

  void declare(Args& a) { a.add(silo, "<SILO>"); }

  /// The whole of a command that sends `operation` about the silo, without a body, and reports the
  /// reply. `context` is the phrase above a failure.
  Result<> run(Context& ctx, auto operation, std::string_view context, auto print) const {
    auto client = TRY(begin_command(ctx));
    return report(ctx, TRY((client.*operation)().silo(silo).send().context(context)), print);
  }
};

/// "2026-01-31T08:00:00+00:00", or no value.
inline std::optional<std::string> time_text(std::optional<Time> time) {
  return time.transform(&Time::to_rfc3339);
}

}  // namespace corveladm::commands::metering
