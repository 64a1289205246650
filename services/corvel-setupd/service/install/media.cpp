#include "corvel-setupd/service/install/media.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::setupd::media {

CORVEL_RECORD(Unattended, deny_unknown, short_arrays, FIELD(answers_fingerprint),
              FIELD(root_password_hash), FIELD(callback_url),
              FIELD(accept_insecure_issuer).defaulted(), FIELD(adopt_existing_pool).defaulted());

namespace {

Result<std::string> read_utf8(const Path& path) {
  std::string text = TRY(read_file(path));
  TRY(check_utf8(text));
  return text;
}

}  // namespace

Result<config::Answers> load_answers(const Path& path, std::vector<config::Finding>* skipped_keys) {
  const std::string text =
      TRY(read_utf8(path).context("read the answers on the media at {}", path));
  auto answers =
      TRY(config::answers_from_text(text).context("parse the answers on the media at {}", path));
  if (skipped_keys) *skipped_keys = config::unknown_fields(TRY(record::from_json(text)));
  return answers;
}

Result<Unattended> load_unattended(const Path& path) {
  const std::string text = TRY(read_utf8(path).context("read the unattended file at {}", path));
  Unattended file =
      TRY(record::from_json<Unattended>(text).context("parse the unattended file at {}", path));
  if (file.callback_url && !file.callback_url->starts_with("https://") &&
      !file.callback_url->starts_with("http://"))
    return fail("{}: callback_url must be an http or https URL", path);
  if (!storage::is_crypt_hash(file.root_password_hash))
    return fail("{}: root_password_hash is not a crypt hash (expected $5$... or $6$...)", path);
  return file;
}

std::optional<std::string> approves(const Unattended& file, const api::PlanResponse& reply) {
  const std::string_view approved = trim(file.answers_fingerprint);
  if (approved != reply.answers_fingerprint)
    return fmt::format("unattended.json approves answers {}, but the answers on the media are {}",
                       approved, reply.answers_fingerprint);
  const auto& node = reply.plan.node;
  if (node && node->storage && node->storage->action == config::StorageAction::Adopt &&
      !file.adopt_existing_pool)
    return fmt::format(
        "this machine already has the ZFS pool {}, and the installer has not changed anything. "
        "Detach the install media and restart the machine to boot the installed system, or set "
        "\"adopt_existing_pool\": true in corvel/unattended.json to install over the kept pool",
        quote(node->storage->pool.value_or("zones")));
  if (reply.blocked) return "the plan for the answers on the media has blocking findings";
  return std::nullopt;
}

}  // namespace corvel::setupd::media

namespace corvel::setupd::storage {

bool is_crypt_hash(std::string_view text) {
  if (text.empty() || text.front() != '$') return false;
  if (std::ranges::count(text, '$') < 3 || text.find(':') != std::string_view::npos) return false;
  while (!text.empty()) {
    if (is_whitespace(pop_char(text))) return false;
  }
  return true;
}

}  // namespace corvel::setupd::storage
