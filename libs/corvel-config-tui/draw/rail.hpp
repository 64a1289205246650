// The side rail, which keeps the judgement of the draft in view on every step.
#pragma once

#include "corvel-config-tui/app/app.hpp"
#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/draw/grid.hpp"

namespace corvel::config::tui {

void draw_side_rail(Grid& grid, Rect area, const App& app, const Derived& judged);

}  // namespace corvel::config::tui
