// The cluster settings: one record, read and written whole. A caller that changes a key reads
// the record, changes its copy and writes it back with `put_settings_if`, which refuses when
// someone else wrote in between.
#pragma once

#include "corvel-base/result.hpp"
#include "corveld-store/control/settings.hpp"

namespace corvel::store {

class SettingsStore {
 public:
  virtual ~SettingsStore();

  /// A copy of the stored record; `Settings::defaults()` in a new store.
  virtual Result<Settings> get_settings() = 0;

  /// Replaces the stored record as it stands: the store neither validates nor completes it.
  virtual Result<> put_settings(Settings settings) = 0;

  /// Replaces the stored record only while it equals `expected` in every field; otherwise a
  /// conflict, "the settings changed", and the record stays.
  virtual Result<> put_settings_if(const Settings& expected, Settings settings) = 0;
};

}  // namespace corvel::store
