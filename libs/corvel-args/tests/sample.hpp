// A small program that uses every feature. Its handlers write down what they were given.
#pragma once

#include <string>

#include "corvel-args/parser.hpp"

namespace corvel::args::sample {

struct Globals {
  std::uint64_t timeout = 0;
  bool verbose = false;
  bool json = false;
  std::optional<std::string> sort;

  void declare(Args& a);
};

extern const Command ROOT;

/// Whether the command `realm` is listed.
inline bool realm_is_shown = false;

/// How often the arguments of `vpc create` were declared.
inline int create_declarations = 0;

/// The words of `line`, which are parted by spaces.
std::expected<Invocation, Exit> parse_line(std::string_view line);

/// What the handler saw.
std::string run(const Invocation& invocation);

}  // namespace corvel::args::sample
