// The page that the sections of a preview write to, and the sections in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/format.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config::preview {

class Page {
 public:
  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    append(fmt::vformat(format, fmt::make_format_args(args...)));
  }

  /// A line that is left out when its value is absent.
  template <class T>
  void line_if(const std::optional<T>& value,
               fmt::format_string<const std::type_identity_t<T>&> format) {
    if (value) line(format, *value);
  }

  void blank() { append(""); }
  void section(std::string_view title);

  std::string take() && { return std::move(text_); }

 private:
  void append(std::string_view line);

  std::string text_;
};

/// A piece of a line that is left out when its value is absent.
template <class T>
std::string text_if(const std::optional<T>& value,
                    fmt::format_string<const std::type_identity_t<T>&> format) {
  return value ? fmt::format(format, *value) : "";
}

/// "1 seat", "0 seats".
std::string counted(uint64_t count, std::string_view noun, std::string_view suffix = "s");

/// Filled with spaces to `width` characters, and never cut.
std::string padded(std::string_view text, size_t width);

/// "bond ixgbe0 + ixgbe1 · LACP active".
std::string bond_text(const ResolvedNic& nic);

void show_node(Page& page, const Plan& plan);
void show_networks(Page& page, const Plan& plan);
void show_services(Page& page, const Plan& plan);

}  // namespace corvel::config::preview
