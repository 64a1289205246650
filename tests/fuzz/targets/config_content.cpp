// The settings values that are whole files, and the text checks. An input is the value.

#include "corveld-store/base/config_content.hpp"

#include "corveld-store/base/validate.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace store::config_content;

void require_one_line(const Error& error) {
  require(!error.message().contains('\n'), "a refusal is one line", error.message());
}

}  // namespace

void try_input(std::string_view input) {
  const auto stripped = store::strip_hidden_controls(input);
  require(bool(store::display_text("text", stripped)), "the strip leaves nothing hidden", input);

  if (auto anchors = trust_anchors::validate(input); !anchors) {
    require(anchors.error().find<trust_anchors::TrustAnchorsError>(), "a refusal says why", input);
    require_one_line(anchors.error());
  }
  if (auto keys = authorized_keys::validate(input); !keys) {
    require(keys.error().find<authorized_keys::AuthorizedKeysError>(), "a refusal says why", input);
    require_one_line(keys.error());
  }
}

}  // namespace corvel::fuzz
