#include "corveladm/commands/metering/billing/input.hpp"

#include <algorithm>

#include <unistd.h>

#include "corvel-base/text.hpp"

namespace corveladm::commands::metering {
namespace {

constexpr std::string_view MINUS_SIGN = "\u2212";

/// Removes and gives the longest start of `text` that consists of `allowed`, up to `most` bytes.
std::string_view take(std::string_view& text, std::string_view allowed, size_t most = SIZE_MAX) {
  const auto taken = text.substr(0, std::min(text.find_first_not_of(allowed), most));
  text.remove_prefix(taken.size());
  return taken;
}

std::string_view take_digits(std::string_view& text, size_t most = SIZE_MAX) {
  return take(text, "0123456789", most);
}

/// Three numbers with `separator` between them, each brought to its full width.
std::string take_triple(std::string_view& text, std::string_view separator, size_t first_width) {
  std::string strict;
  for (int field = 0; field < 3; ++field) {
    text = trim_start(text);
    if (field > 0) {
      strict += take(text, separator, 1);
      text = trim_start(text);
    }

    const size_t width = field == 0 ? first_width : 2;
    const auto digits = take_digits(text, width);
    if (digits.empty()) break;
    strict += fmt::format("{:0>{}}", digits, width);
  }
  return strict;
}

std::string strict_offset(std::string_view loose) {
  const auto offset = replace_all(ascii_upper(trim_start(loose)), MINUS_SIGN, "-");
  if (offset == "Z" || offset == "UTC") return "Z";
  if (offset.size() <= 3 || (offset[0] != '+' && offset[0] != '-')) return std::string(loose);

  auto minutes = std::string_view(offset).substr(3);
  take(minutes, ": \t");
  return fmt::format("{}:{}", offset.substr(0, 3), minutes);
}

}  // namespace

bool is_interactive() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool names_stdin(const Path& path) {
  return trim_end(path.native(), '/') == "-";
}

Result<std::string> read_input(const Path& path) {
  return names_stdin(path) ? read_all(STDIN_FILENO) : read_file(path);
}

// Only respells the text; whatever is amiss stays in it, for the strict reader to refuse.
Result<Time> parse_loose_time(std::string_view text) {
  text = trim(text);
  // Beyond the years 0 to 9999, a time prints with a sign and as many digits as its year needs.
  const auto sign = take(text, "+-", 1);
  const size_t year_width =
      std::max<size_t>(4, std::min(text.find_first_not_of("0123456789"), text.size()));
  const bool signed_year = sign == "-" || year_width > 4;

  std::string strict = signed_year ? std::string(sign) : "";
  strict += take_triple(text, "-", year_width);
  const auto separator = take(text, "Tt ", 1);
  if (separator.empty()) return Time::parse(strict + std::string(text));

  strict += separator;
  strict += take_triple(text, ":", 2);
  if (text.starts_with('.')) {
    strict += take(text, ".", 1);
    strict += take_digits(text);
  }
  return Time::parse(strict + strict_offset(text));
}

}  // namespace corveladm::commands::metering
