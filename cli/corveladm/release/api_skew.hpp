// Whether a build of the program and the running control plane speak the same admin API: what a
// build on disk says it speaks, and whether corveld serves that.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"
#include "corveladm/release/this_build.hpp"

namespace corveladm::release {

/// Runs `path api-version` and waits for it, however long it takes. Nothing for a build older than
/// that command, which its parser refuses as an unrecognized subcommand.
Result<std::optional<ApiVersions>> of_binary(const Path& path);

/// Whether an error body is corveld's refusal of the version that a request asked for.
bool refused(const record::Value& body);

/// Asks corveld's health endpoint under the `api-version` header `admin`. Fails when the answer
/// says neither yes nor no.
Result<bool> corveld_serves(const Client& client, std::string_view admin);

}  // namespace corveladm::release
