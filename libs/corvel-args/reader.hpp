// The parser's single pass over the words of a command line. Values go into their fields as they
// are met; the rules between arguments are checked at the end.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-args/node.hpp"
#include "corvel-args/parser.hpp"
#include "corvel-args/rules.hpp"

namespace corvel::args {

using Nodes = std::vector<std::shared_ptr<Node>>;

class Reader {
 public:
  /// `filled` is the path of an earlier parse that this one updates, or empty.
  Reader(std::shared_ptr<Node> root, std::span<const std::string_view> words, Nodes filled = {});

  /// The chosen commands, from the root down.
  std::expected<Nodes, Exit> read() &&;

 private:
  using Stop = std::optional<Exit>;

  const Node& node() const { return *nodes_.back(); }
  bool is_filled(size_t depth) const;

  Stop read_word(std::string_view word);
  Stop read_long(std::string_view word);
  Stop read_shorts(std::string_view word);
  Stop read_option(const Definition& option, std::optional<std::string_view> attached);
  Stop read_positional(std::string_view word);
  Stop take(const Definition& argument, std::string_view text);
  Stop take_one(const Definition& argument, std::string_view value);
  void enter(const Command& command);
  Stop finish();

  Exit help_command();
  Exit version() const;
  Exit unknown_option(std::string_view name) const;
  Exit unknown_subcommand(std::string_view word) const;
  Exit missing_subcommand() const;

  std::span<const std::string_view> words_;
  size_t next_ = 0;
  size_t level_start_ = 0;  // where the words after the current command's name begin
  bool after_dashes_ = false;
  Nodes filled_;
  Nodes nodes_;
  std::vector<Given> given_;
};

}  // namespace corvel::args
