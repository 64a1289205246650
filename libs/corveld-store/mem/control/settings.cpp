// The cluster settings of the in-memory store: one record, replaced whole.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {
namespace {

// Keeps the settings as a single record in the control area and reaches it through the frame, with
// look for the read and change for the two writes.
class MemSettings final : public SettingsStore {
 public:
  explicit MemSettings(Frame& frame) : frame_(frame) {}

  Result<Settings> get_settings() override;
  Result<> put_settings(Settings settings) override;
  Result<> put_settings_if(const Settings& expected, Settings settings) override;

 private:
  Frame& frame_;
};

}  // namespace

Result<Settings> MemSettings::get_settings() {
  return frame_.look(reads("get_settings"), [](const Inner& inner) -> Result<Settings> {
    // The result holds a copy, so a caller can edit it and still pass the record it first read to
    // put_settings_if as the expected one.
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
    // The comparison shares a body with the assignment and comes first, so a mismatch returns a
    // conflict with the stored record untouched.
    if (inner.control->settings != expected) return conflict("the settings changed");
    inner.control->settings = std::move(settings);
    return {};
  });
}

std::unique_ptr<SettingsStore> make_settings_store(Frame& frame) {
  return std::make_unique<MemSettings>(frame);
}

}  // namespace corvel::store::mem
