// The arguments of one command, bound to the fields of a plain struct.
//
// The struct's `declare(Args&)` names each field once, in the form that help shows it. The field's
// type says the rest: `bool` is a flag, `std::optional` may be left out, `std::vector` repeats, and
// anything else is required unless it has a default. README.md has examples.
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "corvel-args/binding.hpp"

namespace corvel::args {

/// All that is known of one argument. The parser, help and completion read it; `Arg` writes it.
struct Definition {
  char short_name = 0;
  std::string long_name;
  std::vector<std::string> aliases;
  std::string value_name;  // empty for a flag
  std::string help;
  std::string long_help;
  std::string heading;  // empty under "Arguments" and "Options"
  std::optional<std::string> default_value;
  std::vector<Choice> choices;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  char delimiter = 0;
  bool required = false;
  bool global = false;
  bool hidden = false;
  bool after_dashes = false;
  bool hyphen_values = false;

  std::vector<Fields> conflicts;
  std::vector<Fields> needs;
  std::vector<Fields> required_unless;
  std::optional<std::pair<Fields, std::string>> required_if;

  Binding binding;

  bool is_positional() const { return short_name == 0 && long_name.empty(); }
  bool takes_value() const { return !value_name.empty(); }
  bool repeats() const { return binding.repeats; }

  /// "--name <NAME>", "<VPC>" or "[CN]...", as usage lines and errors name the argument.
  std::string display() const;

  bool is_among(const std::vector<Fields>& fields) const;
  std::vector<std::string> choice_names() const;

  /// The values that one word holds: itself, unless there is a delimiter.
  std::vector<std::string_view> split_values(std::string_view word) const;

  /// Checks one value and puts it into the field. A list is emptied by its `first` value.
  Result<> store(std::string_view value, bool first) const;
  Result<> store_default() const;
};

/// The modifiers of an argument that was just added. Where one names other arguments it takes their
/// fields; a flattened struct stands for all of its arguments. Only what was typed counts as given,
/// never a default.
class Arg {
 public:
  explicit Arg(Definition& definition) : definition_(&definition) {}

  /// Read like a typed value when the argument is absent, and shown in help.
  Arg defaults_to(std::string_view text);
  Arg defaults_to(std::integral auto number) { return defaults_to(fmt::to_string(number)); }
  Arg defaults_to(record::DescribedEnum auto member) {
    return defaults_to(record::cli_name(member));
  }

  /// For a list that needs at least one value, or a flag that must be given.
  Arg required();

  /// A second long name such as "--force", shown in help.
  Arg alias(std::string_view name);

  /// What `--help` shows in place of the short help.
  Arg long_help(std::string_view text);
  Arg heading(std::string_view text);
  Arg hidden();

  /// Accepted by every command below too, unless that command has an option of the same name.
  Arg global();

  /// Accepts only these words.
  Arg one_of(std::initializer_list<std::string_view> words);

  /// Accepts only whole numbers from `low` to `high`, both included.
  Arg range(std::int64_t low, std::int64_t high);

  /// One word may hold several values of the list.
  Arg delimiter(char separator);

  /// A positional that takes the words after `--`, and only those.
  Arg after_dashes();

  /// The next word is the option's value even if it begins with a hyphen.
  Arg allow_hyphen_values();

  Arg conflicts_with(const auto&... fields) { return relate(&Definition::conflicts, {fields...}); }
  Arg needs(const auto&... fields) { return relate(&Definition::needs, {fields...}); }

  /// Required unless any of these is given.
  Arg required_unless(const auto&... fields) {
    return relate(&Definition::required_unless, {fields...});
  }

  /// Required when the other argument was typed with this value.
  Arg required_if(Fields other, std::string_view value);

 private:
  Arg relate(std::vector<Fields> Definition::* relation, std::initializer_list<Fields> others);

  Definition* definition_;
};

/// A rule on how many arguments of a set may be given together.
struct Alternatives {
  std::vector<Fields> members;
  bool required = false;
  bool exclusive = false;
};

class Node;

class Args {
 public:
  explicit Args(const Node* parent = nullptr) : parent_(parent) {}

  /// `form` is "--flag", "-n, --name <NAME>" or, for a positional, "<NAME>". A `bool` whose form
  /// has a value name takes the words "true" and "false".
  template <class Field>
  Arg add(Field& field, std::string_view form, std::string_view help = {}) {
    return define(bind_field(field), form, help, choices_of<Field>());
  }

  /// The same with a parser of the caller's: a function from `std::string_view` to `Result<T>`.
  template <class Field>
  Arg add(Field& field, std::string_view form, std::string_view help, auto parser) {
    return define(bind_field(field, +parser), form, help, {});
  }

  /// Takes in the arguments of another struct here. A heading that it sets ends with it.
  void flatten(auto& group) {
    std::string outer = heading_;
    group.declare(*this);
    heading_ = std::move(outer);
  }

  /// The help heading of the arguments added from here on.
  void heading(std::string_view text) { heading_ = text; }

  void exactly_one_of(const auto&... fields) { choose({fields...}, true, true); }
  void at_most_one_of(const auto&... fields) { choose({fields...}, false, true); }
  void at_least_one_of(const auto&... fields) { choose({fields...}, true, false); }

  /// Points `group` at the arguments of the command above that declared a `Group`.
  template <class Group>
  void inherit(const Group*& group) const {
    group = static_cast<const Group*>(inherited(typeid(Group)));
  }

  const std::deque<Definition>& definitions() const { return definitions_; }
  const std::vector<Alternatives>& alternatives() const { return alternatives_; }

  /// The arguments bound to these fields, in the order of their declaration.
  std::vector<const Definition*> bound_to(const std::vector<Fields>& fields) const;

 private:
  Arg define(Binding binding, std::string_view form, std::string_view help,
             std::vector<Choice> choices);
  void choose(std::initializer_list<Fields> members, bool required, bool exclusive);
  const void* inherited(const std::type_info& type) const;

  const Node* parent_;
  std::string heading_;
  std::deque<Definition> definitions_;
  std::vector<Alternatives> alternatives_;
};

}  // namespace corvel::args
