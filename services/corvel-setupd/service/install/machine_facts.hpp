// This machine's facts, which every plan is resolved against: read from a file given on the
// command line or gathered from the host, and always with a server UUID that stays the same.
#pragma once

#include <expected>
#include <optional>

#include "corvel-base/file.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/api/decode.hpp"

namespace corvel::setupd::server {

/// Loaded afresh on every call. Only a failed gathering answers 503, with its reason shown.
std::expected<config::Facts, api::HttpError> facts_from(const std::optional<Path>& facts_path,
                                                        const Path& state_dir);

}  // namespace corvel::setupd::server
