/*
 * Shortens a line for error messages, cutting by characters and adding dots only when something
 * was cut off.
 */
#include "corveld-store/base/config_content.hpp"

#include "corvel-base/unicode.hpp"

namespace corvel::store::config_content {

std::string excerpt(std::string_view line) {
  constexpr size_t SHOWN = 40;
  const auto head = first_chars(line, SHOWN);
  return head.size() < line.size() ? std::string(head) + "..." : std::string(line);
}

}  // namespace corvel::store::config_content
