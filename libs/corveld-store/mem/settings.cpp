#include "corveld-store/mem/settings.hpp"

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/areas/compute.hpp"

namespace corvel::store::mem {

Result<Settings> MemSettings::get_settings() {
  return frame_.look(reads("get_settings"), [](const Inner& inner) -> Result<Settings> {
    return inner.compute->settings;
  });
}

Result<> MemSettings::put_settings(Settings settings) {
  return frame_.change(writes("put_settings"), [&](Inner& inner) -> Result<> {
    inner.compute->settings = std::move(settings);
    return {};
  });
}

Result<> MemSettings::put_settings_if(const Settings& expected, Settings settings) {
  return frame_.change(writes("put_settings_if"), [&](Inner& inner) -> Result<> {
    if (inner.compute->settings != expected) return conflict("the settings changed");
    inner.compute->settings = std::move(settings);
    return {};
  });
}

}  // namespace corvel::store::mem
