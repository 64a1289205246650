// The reply that an operator approves: the plan resolved for this machine, with the installer's
// own refusals added to its findings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/api/decode.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd::server {

/// Nothing is cached: the same answers and facts give the same hash. `system_volumes` stays
/// empty for the caller to fill. `skipped_keys`, the keys of the answers document that no record
/// names, come last as warnings: they never block and stay outside the hash, but a misspelled
/// `select` would otherwise let a layout take every disk in silence.
std::expected<api::PlanResponse, api::HttpError> plan_for(
    const config::Answers& answers, const config::Facts& facts, bool accept_insecure_issuer,
    std::string_view boot_parameters, const std::vector<storage::ImportablePool>& installed,
    const std::optional<std::string>& hiding_mode,
    const std::vector<config::Finding>& skipped_keys = {});

}  // namespace corvel::setupd::server
