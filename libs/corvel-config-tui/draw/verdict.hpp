// The judgement as the side rail and the review page both show it.
#pragma once

#include <string>
#include <vector>

#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/draw/grid.hpp"

namespace corvel::config::tui {

/// A finding or a gap.
struct Remark {
  std::string_view tag;  ///< The severity, or "form".
  Style style;
  std::string message;
  std::string place;  ///< The code, if there is one, and the path.
};

/// The findings, then the gaps of the draft, then those of the form.
std::vector<Remark> remarks(const Derived& judged);

Style verdict_style(const Derived& judged);

}  // namespace corvel::config::tui
