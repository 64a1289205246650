/*
 * Turns the direction and the observed existence into one recorded change and at most one host
 * action. The caller looks up `exists` first, and the set is the same whether or not it is
 * applied.
 */
#include "host-resources/resources/presence.hpp"

namespace host_resources::resources {

using change::Change;

corvel::Result<std::vector<change::ChangeSet>> presence_plan(change::ChangeSet set, bool teardown,
                                                             bool apply, std::string_view name,
                                                             bool exists, const Action& create,
                                                             const Action& remove) {
  const Action* action = nullptr;
  if (!teardown && !exists) {
    set.push(Change::create("exists", std::string(name)));
    action = &create;
  } else if (!teardown) {
    set.push(Change::noop("exists", std::string(name)));
  } else if (exists) {
    set.push(Change::remove("exists", std::string(name)));
    action = &remove;
  } else {
    set.push(Change::noop("absent", std::string(name)));
  }
  // The pointer is still null in both noop cases, so nothing runs then. If the action fails, the
  // caller gets its error and not the set.
  if (apply && action) TRY((*action)());
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
