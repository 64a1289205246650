/*
 * Turns the form strings and modifiers of a command's declaration into `Definition` records, and
 * checks and stores the values given for them. `Args::define` appends a record, fills it from its
 * form and its field's type, and returns an `Arg` that points at it; each modifier then changes
 * that same record. Values pass through `Definition::store`, which applies choices and range
 * before the binding parses the text into the field.
 */
#include "corvel-args/args.hpp"

#include <algorithm>

#include "corvel-args/node.hpp"
#include "corvel-base/text.hpp"

namespace corvel::args {
namespace {

// Reads "-n, --name <NAME>". The value name runs to the last bracket, so it may hold anything.
void read_form(std::string_view form, Definition& definition) {
  // The value name is cut off first, so that dashes inside it are not taken for a long name. "-n,
  // --name <NAME>" gives "NAME" and leaves "-n, --name ", from which come 'n' and "name". A
  // positional "<NAME>" leaves nothing, and having neither name is what makes it positional.
  if (size_t open = form.find('<'); open != form.npos && form.ends_with('>')) {
    definition.value_name = form.substr(open + 1, form.size() - open - 2);
    form = form.substr(0, open);
  }
  if (form.size() >= 2 && form[0] == '-' && form[1] != '-') {
    definition.short_name = form[1];
  }
  if (size_t dashes = form.find("--"); dashes != form.npos) {
    form.remove_prefix(dashes + 2);
    // Without a space `find` returns npos, and `substr` then takes all that is left.
    definition.long_name = form.substr(0, form.find(' '));
  }
}

}  // namespace

std::string Definition::display() const {
  if (is_positional()) {
    std::string_view more = repeats() ? "..." : "";
    return required ? fmt::format("<{}>{}", value_name, more)
                    : fmt::format("[{}]{}", value_name, more);
  }
  std::string name = long_name.empty() ? std::string{'-', short_name} : "--" + long_name;
  return takes_value() ? fmt::format("{} <{}>", name, value_name) : name;
}

bool Definition::is_among(const std::vector<Fields>& fields) const {
  // A field matches by address, so a struct among `fields` matches each argument bound inside it.
  return std::ranges::any_of(fields, [&](Fields each) { return each.contains(binding.field); });
}

std::vector<std::string> Definition::choice_names() const {
  std::vector<std::string> names;
  for (const Choice& choice : choices) names.push_back(choice.name);
  return names;
}

std::vector<std::string_view> Definition::split_values(std::string_view word) const {
  // The delimiter's address and a length of 1 form a view of that single character.
  return delimiter == 0 ? std::vector{word} : split(word, {&delimiter, 1});
}

Result<> Definition::store(std::string_view value, bool first) const {
  if (!choices.empty() && std::ranges::find(choices, value, &Choice::name) == choices.end()) {
    return fail("expected one of {}", join(choice_names(), ", "));
  }
  if (range) {
    // The number is parsed only to be compared; the binding parses the text again for the field's
    // own type.
    auto number = TRY(parse_int<std::int64_t>(value));
    auto [low, high] = *range;
    if (number < low || number > high) return fail("{} is not in {}..={}", number, low, high);
  }
  return binding.store(binding, value, first);
}

Result<> Definition::store_default() const {
  if (!default_value) return {};

  bool first = true;
  for (std::string_view value : split_values(*default_value)) {
    // Only the first value passes `first` as true: with ',' as delimiter, "a,b" empties the list,
    // adds a, then adds b.
    TRY(store(value, std::exchange(first, false)).context("invalid default for '{}'", display()));
  }
  return {};
}

Arg Arg::defaults_to(std::string_view text) {
  definition_->default_value = text;
  // The order of modifiers matters: a `required()` called after this one sets the flag again.
  definition_->required = false;
  return *this;
}

Arg Arg::required() {
  definition_->required = true;
  return *this;
}

Arg Arg::alias(std::string_view name) {
  // Kept without dashes, like `long_name`, so "--force" and "force" are the same alias.
  definition_->aliases.emplace_back(name.starts_with("--") ? name.substr(2) : name);
  return *this;
}

Arg Arg::long_help(std::string_view text) {
  definition_->long_help = text;
  return *this;
}

Arg Arg::heading(std::string_view text) {
  definition_->heading = text;
  return *this;
}

Arg Arg::hidden() {
  definition_->hidden = true;
  return *this;
}

Arg Arg::global() {
  definition_->global = true;
  return *this;
}

Arg Arg::one_of(std::initializer_list<std::string_view> words) {
  // Replaces the choices that the field's type may have supplied.
  definition_->choices.clear();
  for (std::string_view word : words) {
    definition_->choices.push_back({.name = std::string(word)});
  }
  return *this;
}

Arg Arg::range(std::int64_t low, std::int64_t high) {
  definition_->range = {low, high};
  return *this;
}

Arg Arg::delimiter(char separator) {
  definition_->delimiter = separator;
  return *this;
}

Arg Arg::after_dashes() {
  definition_->after_dashes = true;
  return *this;
}

Arg Arg::allow_hyphen_values() {
  definition_->hyphen_values = true;
  return *this;
}

Arg Arg::required_if(Fields other, std::string_view value) {
  // Holds one condition only: a second call replaces the first.
  definition_->required_if.emplace(other, value);
  return *this;
}

Arg Arg::relate(std::vector<Fields> Definition::* relation, std::initializer_list<Fields> others) {
  std::vector<Fields>& related = definition_->*relation;
  // Repeated calls add up. A `required_unless` also lifts the plain requirement, which would
  // otherwise hold whatever else is given.
  related.insert(related.end(), others);
  if (relation == &Definition::required_unless) {
    definition_->required = false;
  }
  return *this;
}

Arg Args::define(Binding binding, std::string_view form, std::string_view help,
                 std::vector<Choice> choices) {
  // `definitions_` is a deque, so adding more at its end leaves this reference, and the pointer
  // kept in the returned `Arg`, valid.
  Definition& definition = definitions_.emplace_back();
  read_form(form, definition);
  definition.help = help;
  definition.heading = heading_;
  definition.binding = binding;
  // Depends on `read_form` having set the value name. A flag skips this and so stays optional,
  // without choices.
  if (definition.takes_value()) {
    definition.required = !binding.optional && !binding.repeats;
    definition.choices = std::move(choices);
  }
  return Arg(definition);
}

void Args::choose(std::initializer_list<Fields> members, bool required, bool exclusive) {
  alternatives_.push_back({.members = members, .required = required, .exclusive = exclusive});
}

std::vector<const Definition*> Args::bound_to(const std::vector<Fields>& fields) const {
  std::vector<const Definition*> found;
  for (const Definition& definition : definitions_) {
    if (definition.is_among(fields)) found.push_back(&definition);
  }
  return found;
}

const void* Args::inherited(const std::type_info& type) const {
  // Null when there is no command above.
  return parent_ ? parent_->find_arguments(type) : nullptr;
}

}  // namespace corvel::args
