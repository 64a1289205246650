/*
 * Keeps a Recovery on disk as JSON in a directory of its own. Writing and rewriting both go
 * through `encoded`, and reading goes through `decoded`, which also checks the form of the secret.
 * The whole text is carried as a Secret, because it contains the client's secret in the clear.
 */
#include "corveladm/identity/rotation/recovery.hpp"

#include <sys/stat.h>

#include "corvel-base/private_file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/identity/client_secret.hpp"
#include "corveladm/identity/state_path.hpp"

namespace corveladm::commands::sso {

// The last three fields are left out while empty, as they are for a rotation whose rollout has not
// been left running.
CORVEL_RECORD(Recovery, FIELD(realm), FIELD(client), FIELD(client_id), FIELD(from_generation),
              FIELD(overlap_secs), FIELD(replace_pending), FIELD(secret), FIELD(created_at),
              FIELD(operation_id).omit_empty(), FIELD(operation_zones).omit_empty(),
              FIELD(deliver_only).omit_empty());

namespace {

constexpr Rewritable RECOVERY_FILE{"the recovery record", "json.new", "sync"};

Secret encoded(const Recovery& record) {
  return Secret(record::to_json_pretty(record));
}

Result<Recovery> decoded(const Secret& content) {
  auto record = TRY(record::from_json<Recovery>(content.expose()));
  const auto secret = parse_secret(record.secret.expose());
  if (!secret) return fail("the secret is malformed");

  // Later code gets the secret as parse_secret returned it, not the raw text. The failure above
  // does not quote the value.
  record.secret = *secret;
  return record;
}

}  // namespace

Result<Path> rotations_dir() {
  return user_state_path("rotations");
}

Result<Path> write_recovery(const Path& directory, const Recovery& record) {
  TRY(make_directories(directory).context("create {}", directory));
  // Set even when the directory was already there, so that one with wider access is narrowed
  // before a secret is written into it.
  if (::chmod(directory.c_str(), OWNER_ONLY_DIRECTORY) != 0)
    return last_os_error().context(fmt::format("make {} private", directory));

  // The client id is the server's word, and must not lead out of the directory.
  const Path name = fmt::format("rotate-{}-{}.json", replace_all(record.client_id, "/", "_"),
                                record.created_at.format("%Y%m%dT%H%M%SZ"));
  // A client_id of "a/b" gives a name that starts with "rotate-a_b-", followed by the record's
  // creation time.
  TRY(write_private_file(directory / name, encoded(record), RECOVERY_FILE.what));
  return directory / name;
}

Result<Recovery> read_recovery(const Path& path) {
  return decoded(TRY(read_private(path, "a rotation's recovery file")))
      .context("{} is not a rotation's recovery file", path);
}

Result<> rewrite_recovery(const Path& path, const Recovery& record) {
  return rewrite_private_file(path, encoded(record), RECOVERY_FILE);
}

}  // namespace corveladm::commands::sso
