// A `LayoutError` as the cause of an `Error`, which reads as its message.
#pragma once

#include "corvel-base/error.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout {

using types::LayoutError;

template <class Kind>
corvel::Error layout_error(Kind kind) {
  return corvel::Error::of(LayoutError{std::move(kind)});
}

}  // namespace corveld_disk_layout
