// The command tree: constant data that the parser, help, completion and the agent guide all walk.
//
// Nothing runs to build it. A command's arguments are declared only when a walk reaches it, so the
// size of the tree costs nothing at start-up. The tree holds the handlers, so it is the dispatcher
// too. README.md has examples.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "corvel-args/args.hpp"
#include "corvel-base/result.hpp"

namespace corvel::args {

/// An arguments struct with its type erased.
struct ArgumentsType {
  const std::type_info* type;
  void* (*create)();
  void (*destroy)(void* arguments);
  void (*declare)(void* arguments, Args& a);
};

/// A handler with the types of its context and its arguments erased.
struct Handler {
  const std::type_info* context_type;
  const ArgumentsType* arguments_type;  // null when it takes none
  Result<> (*run)(void* context, const void* arguments);
};

namespace detail {

template <class Arguments>
inline constexpr ArgumentsType ARGUMENTS_TYPE{
    .type = &typeid(Arguments),
    .create = []() -> void* { return new Arguments(); },
    .destroy = [](void* arguments) { delete static_cast<Arguments*>(arguments); },
    .declare = [](void* arguments, Args& a) { static_cast<Arguments*>(arguments)->declare(a); },
};

template <auto Function, class Context>
consteval Handler erase(Result<> (*)(Context&)) {
  return {&typeid(Context), nullptr,
          [](void* context, const void*) { return Function(*static_cast<Context*>(context)); }};
}

template <auto Function, class Context, class Arguments>
consteval Handler erase(Result<> (*)(Context&, const Arguments&)) {
  return {&typeid(Context), &ARGUMENTS_TYPE<Arguments>, [](void* context, const void* arguments) {
            return Function(*static_cast<Context*>(context),
                            *static_cast<const Arguments*>(arguments));
          }};
}

template <auto Function>
inline constexpr Handler HANDLER = erase<Function>(Function);

}  // namespace detail

/// Made by `command`, `group` or `mount` below. Each modifier returns a changed copy.
class Command {
  // First, because a constant expression cannot use a template that is defined further down.
  template <class Member>
  constexpr Command with(Member Command::* member, Member value) const {
    Command copy = *this;
    copy.*member = value;
    return copy;
  }

 public:
  using HelpTemplate = std::string (*)(const Command&);

  constexpr Command(std::string_view name, std::string_view about,
                    std::span<const Command> children)
      : name_(name), about_(about), children_(children.data()), child_count_(children.size()) {}
  constexpr explicit Command(const Command* mounted) : mounted_(mounted) {}

  /// Another name for the command, shown in help. A command has at most two.
  constexpr Command alias(std::string_view name) const {
    Command copy = *this;
    copy.aliases_.at(copy.alias_count_++) = name;
    return copy;
  }

  /// What `--help` shows in place of the about text.
  constexpr Command long_about(std::string_view text) const {
    return with(&Command::long_about_, text);
  }

  /// What `--help` shows below the about text, after an empty line.
  constexpr Command details(std::string_view text) const { return with(&Command::details_, text); }

  /// A hidden command parses and runs, but nothing lists it.
  constexpr Command hidden() const { return with(&Command::hidden_, true); }

  /// Hidden unless `shown` says otherwise. It is asked only when commands are listed.
  constexpr Command hidden_unless(bool (*shown)()) const {
    return hidden().with(&Command::shown_, shown);
  }

  /// Gives the command `-V` and `--version`.
  constexpr Command version(std::string_view text) const { return with(&Command::version_, text); }

  /// Lays out this command's help. The template is asked for only when help is shown, and may hold
  /// {about-with-newline}, {usage-heading}, {usage}, {all-args}, {options} and {after-help}.
  constexpr Command help_template(HelpTemplate make) const {
    return with(&Command::help_template_, make);
  }

  /// Gives a group arguments of its own, as the root has the global options.
  template <class Arguments>
  constexpr Command arguments() const {
    return with(&Command::arguments_type_, &detail::ARGUMENTS_TYPE<Arguments>);
  }

  /// Sets the handler and, if it takes any, the arguments. A group's runs when no subcommand
  /// follows.
  template <auto Function>
  constexpr Command runs() const {
    Command copy = with(&Command::handler_, &detail::HANDLER<Function>);
    if (copy.handler_->arguments_type) {
      copy.arguments_type_ = copy.handler_->arguments_type;
    }
    return copy;
  }

  std::string_view name() const { return name_; }
  std::string_view about() const { return about_; }
  std::string_view version() const { return version_; }
  std::span<const std::string_view> aliases() const { return {aliases_.data(), alias_count_}; }
  HelpTemplate help_template() const { return help_template_; }
  const ArgumentsType* arguments_type() const { return arguments_type_; }
  const Handler* handler() const { return handler_; }

  /// The text of `--help`: the about text unless there is a longer one.
  std::string long_about() const;

  bool is_hidden() const { return hidden_ && !is_revealed(); }
  bool is_revealed() const { return shown_ && shown_(); }

  bool has_subcommands() const { return child_count_ != 0; }
  std::vector<const Command*> subcommands() const;
  std::vector<const Command*> visible_subcommands() const;

  /// The subcommand with this name or alias, hidden or not; null if there is none.
  const Command* find_subcommand(std::string_view word) const;

  /// Whether this is the name of a subcommand. Aliases do not count.
  bool has_subcommand(std::string_view name) const;

 private:
  std::string_view name_;
  std::string_view about_;
  std::string_view long_about_;
  std::string_view details_;
  std::string_view version_;
  std::array<std::string_view, 2> aliases_;
  std::size_t alias_count_ = 0;
  const Command* children_ = nullptr;
  std::size_t child_count_ = 0;
  const Command* mounted_ = nullptr;
  const ArgumentsType* arguments_type_ = nullptr;
  const Handler* handler_ = nullptr;
  HelpTemplate help_template_ = nullptr;
  bool (*shown_)() = nullptr;
  bool hidden_ = false;
};

/// A command that runs `Function`, which is `Result<> f(Context&)` or
/// `Result<> f(Context&, const Arguments&)`. `Context` is whatever the program passes to `run`.
template <auto Function>
constexpr Command command(std::string_view name, std::string_view about = {}) {
  return Command(name, about, {}).runs<Function>();
}

/// A command that holds others. `children` must be an array with static storage.
constexpr Command group(std::string_view name, std::string_view about,
                        std::span<const Command> children) {
  return Command(name, about, children);
}

/// Lists, among a group's children, an `extern const Command` that another file defines. Modifiers
/// belong on that definition.
constexpr Command mount(const Command& elsewhere) {
  return Command(&elsewhere);
}

}  // namespace corvel::args
