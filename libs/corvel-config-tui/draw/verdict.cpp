/*
 * Flattens findings and gaps into one list of remarks, and picks a single style for the whole
 * verdict.
 */
#include "corvel-config-tui/draw/verdict.hpp"

namespace corvel::config::tui {
namespace {

Remark remark_of(const Finding& finding) {
  // Gray stays for a severity that is neither error nor warning.
  Style style = GRAY;
  if (finding.severity == Severity::Error) style = RED;
  if (finding.severity == Severity::Warning) style = YELLOW;
  return {wire_name(finding.severity), style, finding.message,
          fmt::format("{} @ {}", finding.code, finding.path)};
}

}  // namespace

std::vector<Remark> remarks(const Derived& judged) {
  std::vector<Remark> all;
  for (const auto& finding : judged.findings) all.push_back(remark_of(finding));
  for (const auto& gap : judged.draft_gaps) all.push_back(remark_of(gap));
  for (const auto& gap : judged.form_gaps) {
    // A form gap is given no severity or code here, so its tag and color are fixed.
    all.push_back({"form", YELLOW, gap.message, fmt::format("@ {}", gap.path)});
  }
  return all;
}

Style verdict_style(const Derived& judged) {
  // Blocking is asked first, so it wins over readiness.
  if (judged.blocking() > 0) return RED.bold();
  return judged.ready() ? CYAN.bold() : YELLOW;
}

}  // namespace corvel::config::tui
