// Randomness from the operating system, fit for secrets.
#pragma once

#include <string>

namespace corvel {

/// Ends the program if the system has no randomness to give: nothing could safely go on.
std::string random_bytes(size_t count);

}  // namespace corvel
