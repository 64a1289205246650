#include "corveladm/commands/system/config_hold.hpp"

#include <algorithm>

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corveladm {
namespace {

constexpr char HELD_PINS[] = "image_pins.held";
constexpr std::string_view CHANNEL_PINS[] = {
    "network.gateway_image", "sandbox.rootfs_image",  "sandbox.code_interpreter_image",
    "sandbox.desktop_image", "sandbox.builder_image",
};

using Keys = std::vector<std::string>;

Result<Keys> held_keys(const record::Value& stored) {
  if (stored.is_null()) return Keys();
  return record::from_value<Keys>(stored).context("image_pins.held is not a list of keys");
}

}  // namespace

Result<> hold_image_pin(const Client& client, const std::string& key) {
  const auto stored =
      TRY(client.config_view().key(HELD_PINS).send().context("get image_pins.held"));
  if (std::ranges::count(CHANNEL_PINS, key) == 0) {
    return fail("--hold takes only an image pin: {}", join(CHANNEL_PINS, ", "));
  }

  auto held = TRY(held_keys(stored.value));
  if (std::ranges::count(held, key) > 0) return {};

  held.push_back(key);
  TRY(client.config_update().key(HELD_PINS).body({.value = held}).send().context("hold image pin"));
  return {};
}

}  // namespace corveladm
