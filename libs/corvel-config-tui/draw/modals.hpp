// The boxes that ask before the interview ends or loses something, painted over all else.
#pragma once

#include "corvel-config-tui/app/app.hpp"
#include "corvel-config-tui/draw/grid.hpp"

namespace corvel::config::tui {

/// Draws nothing when no modal is open.
void draw_modal(Grid& grid, const App& app);

}  // namespace corvel::config::tui
