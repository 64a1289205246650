// The live judgement: what the confirm gate would say about the draft as it stands, by the same
// functions that the gate uses, and the gaps that only the form can see. Nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/plan/plan.hpp"
#include "corvel-config-tui/document/expand.hpp"
#include "corvel-config-tui/model/state.hpp"

namespace corvel::config::tui {

/// Something in the form that the document cannot record.
struct UiGap {
  std::string path;
  std::string message;
};

struct Derived {
  Answers answers;
  std::optional<Mode> mode;
  std::string answers_fingerprint;
  std::string answers_hash;

  /// These three are there when the interview has facts and the document has a mode.
  std::optional<Plan> plan;
  std::string plan_fingerprint;
  std::string plan_hash;

  /// The plan's findings, or without a plan those of validation.
  std::vector<Finding> findings;
  std::vector<Finding> draft_gaps;
  std::vector<UiGap> form_gaps;
  bool install_ready = false;

  size_t blocking() const { return error_count(findings); }
  bool ready() const { return blocking() == 0 && install_ready && form_gaps.empty(); }

  /// "2 blocking", "install-ready" or "draft".
  std::string ready_text() const;
};

Derived derived(const InterviewState& state);

/// The node of a genesis draft that the resolver takes for this machine.
std::optional<Slot> this_machine_slot(const InterviewState& state);

}  // namespace corvel::config::tui
