/*
 * Judges whether agents and control plane have a fleet API version in common, by intersecting
 * their declared lists. `check` sorts its findings in two: a declaration that is absent gives a
 * warning, while two lists without a common entry give an incompatibility. Only an incompatibility
 * leads on to `suggest`.
 */
#include "corveladm/update/compat.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace corveladm::compat {
namespace {

// One common entry is enough: {"1", "2"} and {"2", "3"} share "2". An empty list shares nothing.
bool share(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::ranges::any_of(a, [&](const auto& v) { return std::ranges::find(b, v) != b.end(); });
}

// An absent side counts as sharing nothing, so `suggest` gives no advice that rests on an unknown.
bool share(const Versions& a, const Versions& b) {
  return a && b && share(*a, *b);
}

std::string shown(const std::vector<std::string>& versions) {
  return versions.empty() ? "none" : fmt::format("{}", fmt::join(versions, ", "));
}

}  // namespace

CompatReport check(const CompatInput& input) {
  // The agents will talk to whichever control plane stands after the run, so that one is compared.
  const auto& served = input.replaces_control_plane ? input.new_control_plane : input.control_plane;
  const std::string_view label =
      input.replaces_control_plane ? "the new control plane" : "the control plane";
  CompatReport report;
  if (!served) {
    report.warnings.push_back(fmt::format(
        "{} declares no fleet API versions; agent compatibility is not checked", label));
    return report;
  }

  std::vector<std::string_view> undeclared;
  std::vector<const NodeAgent*> mismatched;
  for (const auto& node : input.nodes) {
    if (!node.speaks) {
      undeclared.push_back(node.node);
    } else if (input.replaces_control_plane && !share(*node.speaks, *served)) {
      // Recorded only when the control plane is replaced; otherwise a node's present agent keeps
      // the control plane it already has.
      mismatched.push_back(&node);
      report.incompatible.push_back(
          fmt::format("{}: its agent speaks {} and {} serves {}; {}", node.node,
                      shown(*node.speaks), label, shown(*served),
                      node.in_run ? "it is cut off until its agent is refreshed"
                                  : "this run leaves it behind"));
    }
  }

  // The target agent matters only if some node is to receive it.
  if (std::ranges::any_of(input.nodes, &NodeAgent::in_run)) {
    if (!input.target_agent) {
      report.warnings.emplace_back("the target agent declares no fleet API versions");
    } else if (!share(*input.target_agent, *served)) {
      report.incompatible.push_back(fmt::format("the target agent speaks {} and {} serves {}",
                                                shown(*input.target_agent), label, shown(*served)));
    }
  }
  if (!undeclared.empty()) {
    report.warnings.push_back(fmt::format(
        "no fleet API declaration for the agent on {}; not checked", fmt::join(undeclared, ", ")));
  }
  // `mismatched` may be empty here, when the target agent alone is at fault.
  if (!report.incompatible.empty()) report.suggestion = suggest(input, mismatched);
  return report;
}

std::optional<std::string> suggest(const CompatInput& input,
                                   const std::vector<const NodeAgent*>& mismatched) {
  // Only the first node outside the run is named, in the order of the input.
  const auto held =
      std::ranges::find_if(mismatched, [](const auto* node) { return !node->in_run; });
  if (held != mismatched.end()) {
    return fmt::format("include {} in the run (drop --hold, or add --cn)", (*held)->node);
  }
  // Updating the agents first needs a target agent that works on both sides of the switch. With
  // "1" served now and "2" afterwards, it must speak both.
  if (input.replaces_control_plane && share(input.target_agent, input.control_plane) &&
      share(input.target_agent, input.new_control_plane)) {
    return "update the agents first (`corveladm update agents`), then the control plane "
           "(`corveladm update corveld`)";
  }
  return std::nullopt;
}

}  // namespace corveladm::compat
