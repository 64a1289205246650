/*
 * Reads and replaces the one settings record held in the control area. The plain write lets the
 * last writer win, so a caller that edits what it has read should use the conditional write and
 * pass the copy it read as `expected`.
 */
#include "corveld-store/mem/settings.hpp"

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {

Result<Settings> MemSettings::get_settings() {
  return frame_.look(reads("get_settings"), [](const Inner& inner) -> Result<Settings> {
    return inner.control->settings;
  });
}

Result<> MemSettings::put_settings(Settings settings) {
  return frame_.change(writes("put_settings"), [&](Inner& inner) -> Result<> {
    inner.control->settings = std::move(settings);
    return {};
  });
}

Result<> MemSettings::put_settings_if(const Settings& expected, Settings settings) {
  return frame_.change(writes("put_settings_if"), [&](Inner& inner) -> Result<> {
    // Compared in the same change that writes, so no other write can come in between. The whole
    // record counts: a difference in an unrelated setting is a conflict too.
    if (inner.control->settings != expected) return conflict("the settings changed");
    inner.control->settings = std::move(settings);
    return {};
  });
}

}  // namespace corvel::store::mem
