// The cluster settings of the in-memory store: one record, replaced whole.
#pragma once

#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemSettings final : public SettingsStore {
 public:
  explicit MemSettings(Frame& frame) : frame_(frame) {}

  Result<Settings> get_settings() override;
  Result<> put_settings(Settings settings) override;
  Result<> put_settings_if(const Settings& expected, Settings settings) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
