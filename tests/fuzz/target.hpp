// What the fuzz targets share. A target is one function that takes any bytes. It ends the program
// when a promise is broken, as the sanitizers do when memory or arithmetic is misused.
#pragma once

#include <string_view>

namespace corvel::fuzz {

/// Each file of targets/ defines this.
void try_input(std::string_view input);

/// Aborts unless the promise holds. `evidence` is shown with it.
void require(bool holds, std::string_view promise, std::string_view evidence = {});

/// Requires that the text has no control character but the line feed.
void require_printable(std::string_view text);

}  // namespace corvel::fuzz
