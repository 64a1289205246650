// One whole frame: a header, the steps, the page of the current step beside the side rail, a
// footer, and the open modal over them. Every frame is built afresh from the application, at any
// size.
#pragma once

#include "corvel-config-tui/app/app.hpp"
#include "corvel-config-tui/draw/grid.hpp"

namespace corvel::config::tui {

Grid draw(const App& app, size_t width, size_t height);

}  // namespace corvel::config::tui
