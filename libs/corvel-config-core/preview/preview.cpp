/*
 * Renders a plan as one text by passing a single Page through a fixed sequence of section writers.
 * The header comes first, so a blocked plan is announced before its details, and the plan's
 * fingerprint closes the page. Sections with nothing to show, such as an empty impact or findings
 * list, leave out their heading too. The order of the calls in render_preview is the order on the
 * page.
 */
#include "corvel-config-core/preview/preview.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/preview/page.hpp"

namespace corvel::config {
namespace preview {
namespace {

void show_banner(Page& page, std::string_view text) {
  page.line("{:=<60}", "");
  page.line(" {}", text);
  page.line("{:=<60}", "");
}

void show_header(Page& page, const Plan& plan) {
  show_banner(page, fmt::format("PLAN PREVIEW  ({})", text_or(plan.mode, "unresolved")));
  page.blank();

  if (size_t errors = error_count(plan.findings); errors > 0) {
    page.line(" !! BLOCKED: {} -- this plan cannot execute", counted(errors, "error finding"));
    page.blank();
  }

  page.line_if(plan.answers_fingerprint, " answers   {}");
  // Continues the answers row above, which is why its label is blank.
  page.line_if(plan.answers_hash, "           {}");
  page.line_if(plan.facts_hash, " facts     {}");
}

void show_impact(Page& page, const std::vector<ImpactEntry>& impact) {
  if (impact.empty()) return;
  page.section("IMPACT");

  // Entries with any other action, or shown as "unclassified", do not add to this number, so the
  // warning counts only confirmed destruction.
  auto destroyed = std::ranges::count(impact, ImpactAction::Destroyed, &ImpactEntry::action);
  if (destroyed > 0) page.line("   !! THIS PLAN DESTROYS {} !!", counted(destroyed, "OBJECT", "S"));

  size_t width = 0;
  for (const auto& entry : impact) width = std::max(width, entry.kind.size());
  for (const auto& entry : impact) {
    page.line("   {:<18}  {}  {}", text_or(entry.action, "unclassified"), padded(entry.kind, width),
              entry.id);
    if (entry.detail) page.line("   {:<18}  {}    {}", "", padded("", width), *entry.detail);
  }

  // When there are impacts but none destroys anything, the page says so outright instead of
  // leaving it to be inferred.
  if (destroyed == 0) page.line("   {:<18}  (none)", ImpactAction::Destroyed);
}

void show_after_approval(Page& page, const Plan& plan) {
  const auto& nodes = plan.declared_nodes;
  const NetworkPlan* admin = plan.admin_network();
  // Leases are considered only when there is an admin network and at least one declared node. A
  // count of zero is still a value, so it opens the section and prints "0 addresses".
  auto leases = admin && !nodes.empty() ? admin->join_dhcp_count : std::nullopt;
  auto is_pending = [](const auto& node) { return node.status == DeclaredNodeStatus::Pending; };
  if (!leases && std::ranges::none_of(nodes, is_pending)) return;

  page.section("AFTER APPROVAL");
  for (const auto& node : nodes) {
    if (!is_pending(node)) continue;
    page.line("   pending node  {}{}{}", node.id.value_or("?"),
              text_if(node.match_kind.transform(label_of), "  (match by {})"),
              text_if(node.failure_domain, "  {}"));
  }
  if (leases) {
    page.line("   join dhcp     {} on admin for enrolling nodes",
              counted(*leases, "address", "es"));
  }
}

void show_findings(Page& page, const std::vector<Finding>& findings) {
  if (findings.empty()) return;

  page.section("FINDINGS");
  for (const auto& finding : findings) {
    page.line("   {:<7}  {}  @{}", finding.severity, finding.code, finding.path);
    page.line("            {}", finding.message);
  }
}

void show_closing(Page& page, const Plan& plan) {
  page.blank();
  show_banner(page, fmt::format("plan fingerprint   {}", plan_fingerprint(plan)));
}

}  // namespace
}  // namespace preview

std::string render_preview(const Plan& plan) {
  using namespace preview;

  Page page;
  show_header(page, plan);
  show_node(page, plan);
  show_networks(page, plan);
  show_services(page, plan);
  show_impact(page, plan.impact);
  show_after_approval(page, plan);
  show_findings(page, plan.findings);
  show_closing(page, plan);
  // take can be called only on an rvalue and moves the text out, so this must be the last use of
  // the page.
  return std::move(page).take();
}

}  // namespace corvel::config
