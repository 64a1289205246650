// What a channel server sends. An input is read as each kind of manifest, as a signature, as a
// public key and as a revision.

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-channel/types.hpp"
#include "corvel-channel/verify.hpp"
#include "corvel-record/json.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace channel;

/// corpus/channel/signature is this key's, over this text. The secret half was thrown away.
constexpr std::string_view PUBLIC_KEY = "RWRCcsTlURp2QtJtMMoo5+uOhm8NT7/+ICk2F8NhWpg+17wVcoo/cb7e";
constexpr std::string_view SIGNED_TEXT = "the signed text";

template <class Manifest>
Result<Manifest> try_manifest(Result<Manifest> (*parse)(std::string_view), std::string_view input) {
  auto manifest = TRY(parse(input));
  const auto published = record::to_json_pretty(manifest);
  require(parse(published).ok() == manifest, "a manifest reads back equal", published);
  return manifest;
}

void require_contained(std::string_view path) {
  const auto escapes = [](std::string_view segment) { return segment == ".."; };
  require(!path.starts_with('/') && std::ranges::none_of(split(path, "/"), escapes),
          "a path stays inside its folder", path);
}

void try_signature(std::string_view input) {
  require(!verify_minisign("another text", input, PUBLIC_KEY), "a signature fits one text", input);
  if (verify_minisign(SIGNED_TEXT, input, PUBLIC_KEY)) {
    require(input.contains("release 7"), "the trusted comment is signed too", input);
  }
}

}  // namespace

void try_input(std::string_view input) {
  try_manifest(parse_revision_index, input).ignore();
  try_manifest(parse_cli_manifest, input).ignore();
  if (const auto manifest = try_manifest(parse_channel, input)) {
    for (const auto& [name, image] : manifest->images) {
      if (const auto key = mirror_artifact_key(image.content_url)) require_contained(*key);
      verify_sha256("", image.sha256).ignore();
    }
  }

  try_signature(input);
  decode_public_key(input).ignore();

  channel_name(input);
  if (validate_revision(input)) require_contained(input);
}

}  // namespace corvel::fuzz
