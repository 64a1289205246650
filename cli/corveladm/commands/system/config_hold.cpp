/*
 * Adds an image pin to the list of held keys by reading the stored list, appending to it and
 * writing it back. Nothing is written if a step before the update fails.
 */
#include "corveladm/commands/system/config_hold.hpp"

#include <algorithm>

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/control/config_key.hpp"

namespace corveladm {
namespace {

using corvel::store::ConfigKey;
using corvel::store::IMAGE_PIN_KEYS;

constexpr ConfigKey HELD_PINS = ConfigKey::Name::ImagePinsHeld;

using Keys = std::vector<std::string>;

Result<Keys> held_keys(const record::Value& stored) {
  // A null value counts as an empty list, so the first hold starts a new one. Any other value that
  // is not a list of strings is an error and is not overwritten.
  if (stored.is_null()) return Keys();
  return record::from_value<Keys>(stored).context("image_pins.held is not a list of keys");
}

}  // namespace

Result<> hold_image_pin(const Client& client, const std::string& key) {
  const auto stored =
      TRY(client.config_view().key(HELD_PINS.as_str()).send().context("get image_pins.held"));
  if (!std::ranges::any_of(IMAGE_PIN_KEYS, [&](ConfigKey pin) { return pin.as_str() == key; })) {
    return fail("--hold takes only an image pin: {}",
                join(IMAGE_PIN_KEYS, ", ", [](ConfigKey pin) { return pin.as_str(); }));
  }

  auto held = TRY(held_keys(stored.value));
  // A key already held returns without a write, so repeating `--hold` adds no duplicate.
  if (std::ranges::count(held, key) > 0) return {};

  held.push_back(key);
  TRY(client.config_update()
          .key(HELD_PINS.as_str())
          .body({.value = held})
          .send()
          .context("hold image pin"));
  return {};
}

}  // namespace corveladm
