// A resource that only records how it was planned, and answers one set with the change it is told.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host-resources/resource.hpp"

namespace host_resources::testing {

using change::Change;
using change::ChangeSet;

// One call of plan, with the arguments it was given.
struct Visit {
  std::string id;
  bool teardown;
  bool apply;
  std::vector<std::string> prior;  ///< The ids of the prior sets.
};

// Holds its log through a shared pointer, so the test can still read the visits after handing the
// recorder over, and several recorders can write to one log in call order.
class Recorder : public resource::Resource {
 public:
  Recorder(std::string name, std::shared_ptr<std::vector<Visit>> log,
           std::optional<Change> change = std::nullopt)
      : name_(std::move(name)), log_(std::move(log)), change_(std::move(change)) {}

  std::string_view id() const override { return name_; }

  corvel::Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                              std::span<const ChangeSet> prior) const override {
    Visit visit{name_, teardown, apply, {}};
    // The ids are copied, since the span need not outlive the call.
    for (const auto& set : prior) visit.prior.push_back(set.id);
    // Logged before the failure check, so a plan that fails is on record too.
    log_->push_back(std::move(visit));
    if (fails) return corvel::fail("{} broke", name_);
    auto set = ChangeSet::for_resource("test", name_, teardown);
    // Without a change of its own it plans a creation, or absent on teardown. The answer does not
    // change after an applying pass.
    set.push(change_.value_or(teardown ? Change::noop("absent", name_)
                                       : Change::create("exists", name_)));
    return std::vector{set};
  }

  bool fails = false;

 private:
  std::string name_;
  std::shared_ptr<std::vector<Visit>> log_;
  std::optional<Change> change_;
};

}  // namespace host_resources::testing
