/*
 * Mints an access key limited to the buckets named by the `--scope` flags. Each flag is parsed
 * into one entry of the request, then the output fields are checked, and only then is the daemon
 * opened and asked for the key. That order keeps every foreseeable local failure ahead of the
 * request that creates the secret.
 */
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/daemon.hpp"

namespace corveladm::commands {
namespace {

using dorvad::ScopeLevel;

// Matching is exact and case-sensitive: "rw" gives `ReadWrite`, while "RW" gives nothing and the
// caller reports an unknown level.
std::optional<ScopeLevel> level_named(std::string_view word) {
  if (word == "r" || word == "read") return ScopeLevel::Read;
  if (word == "rw" || word == "readwrite" || word == "read_write") return ScopeLevel::ReadWrite;
  if (word == "f" || word == "full") return ScopeLevel::Full;
  return std::nullopt;
}

/// "bucket:level", or "bucket:level:prefix" with any further colons in the prefix.
Result<dorvad::ScopeEntry> parse_scope(std::string_view grant) {
  // Quotes the whole grant in each error, so that the operator can tell which of several `--scope`
  // flags was refused.
  const auto bad = [&](std::string_view reason) {
    return fail("bad --scope {}: {}", quote(grant), reason);
  };

  const auto halves = split_once(grant, ":");
  if (!halves) return bad("expected 'bucket:level[:key_prefix]'");
  const auto [bucket, rest] = *halves;
  if (bucket.empty()) return bad("bucket is empty");

  const auto with_prefix = split_once(rest, ":");
  // Without a second colon, all of `rest` is the level. `logs:rw:errors/a:b` gives bucket `logs`,
  // word `rw` and prefix `errors/a:b`; `images:` gives an empty word, which is refused as an
  // unknown level.
  const auto word = with_prefix ? with_prefix->first : rest;
  const auto level = level_named(word);
  if (!level) return bad(fmt::format("unknown level '{}'; expected read|read_write|full", word));

  dorvad::ScopeEntry entry{.bucket = std::string(bucket), .level = *level};
  if (with_prefix) entry.key_prefix = with_prefix->second;
  // For `images:read` the prefix stays unset and this test is false. For `images:read:` it is set
  // but empty, which is refused rather than taken as access to the full bucket.
  if (entry.key_prefix == "") {
    return bad("key_prefix is empty; drop the trailing ':' for full-bucket access");
  }
  return entry;
}

struct Create {
  std::string user;
  std::vector<std::string> scope;
  std::optional<std::string> workspace;

  void declare(Args& a) {
    a.add(user, "<USER>", "User name (must already exist in the workspace)");
    a.add(scope, "--scope <SCOPE>", "One or more scope grants. Format: `bucket:level[:key_prefix]`")
        .required();
    a.add(workspace, "--workspace <WORKSPACE>", "Workspace scope (for workspace-scoped users)");
  }
};

Result<> user_scoped_key_create(Context& ctx, const Create& args) {
  dorvad::ScopedAccessKeyRequest request;
  // The first bad grant ends the command, even if others are valid, so no key is minted with part
  // of the requested scope. Entries keep the order of the flags, and a bucket named twice yields
  // two entries.
  for (const auto& grant : args.scope) request.scope.push_back(TRY(parse_scope(grant)));

  // The secret is shown once, so nothing may fail between minting and printing it.
  TRY(check_fields<dorvad::AccessKey>(ctx.output));
  const auto daemon = TRY(storage_daemon(ctx));
  return show_result(ctx.output,
                     TRY(daemon.create_scoped_access_key(args.user, request, args.workspace)
                             .context("create scoped access key")));
}

constexpr Command COMMANDS[] = {
    command<user_scoped_key_create>(
        "create",
        "Mint a bucket-scoped access key. Each `--scope` flag is `<bucket>:<level>[:<key_prefix>]` "
        "where level is one of `read`, `read_write` (alias `rw`), or `full`. Repeat the flag to "
        "grant multiple buckets")
        .long_about(
            "Mint a bucket-scoped access key. Each `--scope` flag is "
            "`<bucket>:<level>[:<key_prefix>]` where level is one of `read`, `read_write` (alias "
            "`rw`), or `full`. Repeat the flag to grant multiple buckets.\n\n"
            "Example: `corveladm user scoped-key create alice --scope images:read --scope "
            "logs:rw:errors/`"),
};

}  // namespace

constinit const Command USER_SCOPED_KEY =
    group("scoped-key", "Bucket-scoped access keys (dorva-ng parity)", COMMANDS);

}  // namespace corveladm::commands
