#include "corvel-setupd/service/install/machine_facts.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-facts/gather.hpp"
#include "corvel-setupd/service/install/identity.hpp"

namespace corvel::setupd::server {
namespace {

Result<config::Facts> read_facts(const Path& path) {
  auto text = read_file(path);
  if (text) {
    if (auto utf8 = check_utf8(*text); !utf8) text = std::unexpected(utf8.error());
  }
  if (!text) return fail("read facts {}: {}", path, text.error().joined());
  auto facts = config::facts_from_text(*text);
  if (!facts) return fail("parse facts {}: {}", path, facts.error().joined());
  return std::move(*facts);
}

}  // namespace

std::expected<config::Facts, api::HttpError> facts_from(const std::optional<Path>& facts_path,
                                                        const Path& state_dir) {
  config::Facts facts;
  if (facts_path) {
    auto read = read_facts(*facts_path);
    if (!read) return std::unexpected(api::HttpError::internal_error(read.error().message()));
    facts = std::move(*read);
  } else {
    auto gathered = corvel_facts::gather();
    if (!gathered) {
      const std::string message =
          fmt::format("cannot read this machine's facts: {}", gathered.error().joined());
      return std::unexpected(
          api::HttpError{.status = 503, .external = message, .internal = message});
    }
    facts = std::move(*gathered);
  }
  if (auto assigned = assign_server_uuid_if_needed(facts, state_dir); !assigned)
    return std::unexpected(api::HttpError::internal_error(assigned.error().joined()));
  return facts;
}

}  // namespace corvel::setupd::server
