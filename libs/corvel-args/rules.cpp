/*
 * Judges the arguments of one command against each other, from the list of what was typed. Both
 * checks walk the declared definitions, not the typed words, so messages follow the order of
 * declaration. An argument is recognised by the address of its Definition, so `given` must point
 * into the very Args that the node holds. The first conflict ends its check, while absent
 * arguments are gathered into one message.
 */
#include "corvel-args/rules.hpp"

#include <algorithm>

#include "corvel-args/usage_error.hpp"
#include "corvel-base/text.hpp"

namespace corvel::args {
namespace {

bool any_given(std::span<const Given> given, const std::vector<Fields>& fields) {
  return std::ranges::any_of(given, [&](const Given& g) { return g.argument->is_among(fields); });
}

// A conflict declared on one side holds in both directions. Without the address test, a member of
// an exclusive set would exclude itself, because it matches the set as both `a` and `b`.
bool exclude_each_other(const Args& args, const Definition& a, const Definition& b) {
  auto holds_both = [&](const Alternatives& set) {
    return set.exclusive && a.is_among(set.members) && b.is_among(set.members);
  };
  return &a != &b && (b.is_among(a.conflicts) || a.is_among(b.conflicts) ||
                      std::ranges::any_of(args.alternatives(), holds_both));
}

bool is_ruled_out(const Args& args, const Definition& argument, std::span<const Given> given) {
  return std::ranges::any_of(given, [&](const Given& other) {
    return exclude_each_other(args, argument, *other.argument);
  });
}

// Its own requirement lapses when a given argument excludes it; what another one needs does not.
bool is_required(const Args& args, const Definition& argument, std::span<const Given> given) {
  // The condition is compared with the typed text, so a default does not trigger it: `--provider
  // mail` demands `--domain`, but leaving `--provider` out does not.
  auto demands_it = [&](const Given& other) {
    const auto& condition = argument.required_if;
    return argument.is_among(other.argument->needs) ||
           (condition && condition->first.contains(other.argument->binding.field) &&
            condition->second == other.value);
  };
  if (std::ranges::any_of(given, demands_it)) return true;

  // A `required_unless` list takes the place of the plain flag, and one given member of it is
  // enough to lift the demand.
  bool required = argument.required_unless.empty() ? argument.required
                                                   : !any_given(given, argument.required_unless);
  return required && !is_ruled_out(args, argument, given);
}

// A missing positional is named as required even where its usage shows it as optional.
std::string display_missing(Definition argument) {
  // The parameter is a copy, so the node's own definition keeps its optional form.
  argument.required = true;
  return argument.display();
}

}  // namespace

bool was_given(std::span<const Given> given, const Definition& argument) {
  return std::ranges::find(given, &argument, &Given::argument) != given.end();
}

std::optional<Exit> check_conflicts(const Node& node, std::span<const Given> given) {
  std::vector<const Definition*> typed;
  for (const Definition& argument : node.args().definitions()) {
    if (!was_given(given, argument)) continue;
    for (const Definition* earlier : typed) {
      if (exclude_each_other(node.args(), *earlier, argument)) {
        return usage_error(node, fmt::format("the argument '{}' cannot be used with '{}'",
                                             earlier->display(), argument.display()));
      }
    }
    typed.push_back(&argument);
  }
  return std::nullopt;
}

std::optional<Exit> check_required(const Node& node, std::span<const Given> given) {
  std::vector<std::string> missing;
  for (const Definition& argument : node.args().definitions()) {
    if (!was_given(given, argument) && is_required(node.args(), argument, given)) {
      missing.push_back(display_missing(argument));
    }
  }
  for (const Alternatives& set : node.args().alternatives()) {
    if (set.required && !any_given(given, set.members)) missing.push_back(node.display(set));
  }

  if (missing.empty()) return std::nullopt;
  return usage_error(
      node, "the following required arguments were not provided:\n  " + join(missing, "\n  "));
}

}  // namespace corvel::args
