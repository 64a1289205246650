/*
 * Appends members to a group and plans them in one pass, backwards for a teardown. The visit step
 * shared by both directions gives a member the caller's earlier sets plus those planned so far in
 * this call, so the order decides what a member can react to. The first failure ends the walk, and
 * its error is returned in place of the sets gathered until then.
 */
#include "host-resources/resources/group.hpp"

#include <algorithm>

#include "corvel-base/environment.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/unicode.hpp"

namespace host_resources::resources::group {
namespace {

constexpr corvel::Logger LOG{"host_resources::resources::group"};

/// Whether HOST_RESOURCES_FAULT_AFTER names this member. A value that is not UTF-8 names nothing.
bool fault_after(std::string_view id) {
  const auto value = corvel::env_var("HOST_RESOURCES_FAULT_AFTER");
  return value && corvel::is_valid_utf8(*value) && *value == id;
}

}  // namespace

ResourceGroup&& ResourceGroup::add(std::unique_ptr<Resource> member) && {
  members.push_back(std::move(member));
  return std::move(*this);
}

ResourceGroup& ResourceGroup::add(std::unique_ptr<Resource> member) & {
  members.push_back(std::move(member));
  return *this;
}

Result<std::vector<ChangeSet>> ResourceGroup::plan(bool teardown, bool apply,
                                                   std::span<const ChangeSet> prior) const {
  std::vector<ChangeSet> planned;
  const auto visit = [&](const Resource& member) -> Result<> {
    // Rebuilt for each visit because `planned` grows in between: with 2 prior sets and 3 planned,
    // the next member sees 5. The newest stays last, which ImageResource relies on when it reads
    // only the last set.
    std::vector<ChangeSet> before(prior.begin(), prior.end());
    before.insert(before.end(), planned.begin(), planned.end());
    if (apply) LOG.info("applying resource={}", member.id());

    auto sets = TRY(member.plan(teardown, apply, before));
    std::ranges::move(sets, std::back_inserter(planned));

    if (apply && fault_after(member.id()))
      return corvel::fail("fault injection: simulated failure after applying `{}`", member.id());
    return {};
  };

  if (teardown) {
    for (auto member = members.rbegin(); member != members.rend(); ++member) TRY(visit(**member));
  } else {
    for (const auto& member : members) TRY(visit(*member));
  }
  return planned;
}

}  // namespace host_resources::resources::group
