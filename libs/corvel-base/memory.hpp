// Advice to the kernel about memory. It changes how fast a program runs, never what it does.
#pragma once

#include <cstddef>

namespace corvel {

/// For room that is about to be filled from its start. Touching fresh memory page by page costs
/// more than parsing what goes into it, above all in a virtual machine. Small ranges are left
/// alone.
void prefer_huge_pages(const void* start, size_t size);

}  // namespace corvel
