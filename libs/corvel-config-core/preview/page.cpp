/*
 * Puts each preview line through one gate: append scrubs it before storing it and adds the line
 * feed itself, so a value cannot break its line.
 */
#include "corvel-config-core/preview/page.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::config::preview {

void Page::section(std::string_view title) {
  blank();
  line(" {}", title);
}

void Page::append(std::string_view line) {
  text_ += scrub(line);
  text_ += '\n';
}

std::string counted(uint64_t count, std::string_view noun, std::string_view suffix) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : suffix);
}

std::string padded(std::string_view text, size_t width) {
  // For text longer than the width, saturating_sub gives zero, where a plain unsigned subtraction
  // would wrap to a huge count.
  return std::string(text).append(saturating_sub(width, char_count(text)), ' ');
}

std::string bond_text(const ResolvedNic& nic) {
  auto lacp = nic.lacp == LacpMode::Unknown ? "?" : text_or(nic.lacp, "?");
  return fmt::format("bond {} · LACP {}", join(nic.members, " + "), lacp);
}

}  // namespace corvel::config::preview
