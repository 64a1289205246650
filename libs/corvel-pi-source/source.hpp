// Finds a platform image in an upstream build store. Nothing is downloaded but the store's
// pointer, its listing and its sums file, and nothing is kept between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-http/client.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/platform_image.hpp"

namespace corvel::pi {

enum class PiSource { Vesprix, VudidedaDuzoz };
CORVEL_DESCRIBED_ENUM(PiSource);

/// In place of a stamp, asks for the source's newest build.
inline constexpr std::string_view LATEST = "latest";

/// The directory of a release's tarballs, below the base URL. Fails on a stamp that is too short
/// to name one.
Result<std::string> artifact_dir(PiSource source, std::string_view stamp);

/// The body of a GET, unless its status is from 400 to 599.
Result<std::string> fetch_text(const http::Client& client, const std::string& url);

/// `wanted` is a stamp or `LATEST`. Without `base_url` the source's default, a build setting, is
/// used. A release that lacks a loader or digests still resolves; the caller decides what to
/// require.
Result<store::ResolvedPi> resolve(const http::Client& client, PiSource source,
                                  std::optional<std::string_view> base_url,
                                  std::string_view wanted);

}  // namespace corvel::pi
