/*
 * Replaces the running program's binary with another build, or puts the previous one back. The
 * handler turns the options into one SelfUpdateOpts, choosing between a local directory, the
 * in-cluster channel and a release channel, and release::self_update acts on it. A guard goes
 * along to check the candidate's API version against corveld. It may use a connection that the
 * handler owns, so that connection has to outlive the update.
 */
#include "corveladm/release/self_update.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::commands {
namespace {

using release::Guard;

struct SelfUpdate {
  ChannelArgs channel;
  std::optional<std::string> revision;
  std::optional<Path> install_dir;
  bool check = false;
  std::optional<Path> image_dir;
  bool in_cluster = false;
  bool rollback = false;
  bool force = false;

  void declare(Args& a) {
    // Declared directly and not through flatten, so that `--channel-url` can carry this command's
    // own help text.
    channel.declare(a,
                    "Override the channel manifest URL. Defaults to the channel the cluster "
                    "follows (`channel.upstream_url`)");
    a.add(revision, "--revision <REVISION>",
          "Self-update to (or roll back to) a sealed revision's frozen snapshot. See `corveladm "
          "channel revisions`");
    a.add(install_dir, "--install-dir <INSTALL_DIR>",
          "Override the install directory. Defaults to the directory of the currently-running "
          "binary");
    a.add(check, "--check",
          "Report current vs latest only; do not download or replace. Exits non-zero if an update "
          "is available");
    // The sources exclude each other at parsing, which is why the handler need not settle what
    // `--image-dir` together with `--in-cluster` would mean.
    a.add(image_dir, "--image-dir <DIR>",
          "Self-update from a local directory containing a `corveladm-<stamp>.tar.gz` (dev / "
          "air-gapped) instead of the signed channel")
        .conflicts_with(channel.channel_url, channel.channel, revision);
    a.add(in_cluster, "--in-cluster",
          "Self-update from the in-cluster channel published by `corveladm channel refresh` / "
          "`channel import` — no public egress; the cluster's DC channel-signing key is trusted "
          "alongside the release publisher key")
        .conflicts_with(channel.channel_url, channel.channel, revision, image_dir);
    a.add(rollback, "--rollback", "Put `corveladm.prev` back in place of this binary")
        .conflicts_with(channel.channel_url, channel.channel, revision, image_dir, in_cluster,
                        check);
    a.add(force, "--force", "Swap in a build the running corveld does not serve yet");
  }
};

/// The candidate is checked against the control plane that this program would talk to, when one
/// answers. The session is kept for as long as the guard may use it.
Guard candidate_guard(Context& ctx, const SelfUpdate& args, std::optional<Connected>& held) {
  auto session = Session::anonymous(ctx.connection);
  // A failure to open the session is carried over into the second result, so one test below covers
  // both that and a failure to connect. Either one gives a warning and a skipped check, not a
  // failed update.
  auto connected =
      session ? std::move(*session).into_connected() : Result<Connected>(session.error());
  if (!connected) {
    println("warning: no corveld to check the candidate against ({}); not checking its API version",
            connected.error().joined());
    return Guard::skip();
  }
  // The connection must be in the caller's variable before the guard is made from its client; a
  // guard made from the local result would be left with a client whose owner ends with this
  // function.
  held = std::move(*connected);
  return Guard::enforce(held->client, args.force);
}

Result<> self_update(Context& ctx, const SelfUpdate& args) {
  TRY(ctx.output.format());
  // Returns before any session or channel is touched, so a rollback works with the control plane
  // down.
  if (args.rollback) return release::rollback(args.install_dir);

  // Declared before opts and left alone until the function returns, since the guard in opts may
  // use its client. It stays empty when the guard is skipped.
  std::optional<Connected> held;
  // With `--image-dir` the guard is skipped without trying to connect, so an air-gapped update
  // prints no warning about corveld.
  release::SelfUpdateOpts opts{
      .channel_url = args.channel.channel_url,
      .channel = args.channel.channel,
      .revision = args.revision,
      .install_dir = args.install_dir,
      .image_dir = args.image_dir,
      .guard = args.image_dir ? Guard::skip() : candidate_guard(ctx, args, held),
      .check = args.check,
  };

  if (args.in_cluster) {
    // Unlike the guard's connection, this session is required: the channel's location and key come
    // from corveld, so a failure here ends the command.
    const auto session = TRY(Session::resolve(ctx.connection)
                                 .context("resolve the corveladm session (--in-cluster reads the "
                                          "channel location from corveld)"));
    auto [url, key] = TRY(release::resolve_in_cluster_channel(TRY(session.client())));
    println("using in-cluster channel {}", url);
    opts.channel_url = std::move(url);
    opts.trusted_keys = {std::move(key)};
  } else if (!args.image_dir && !opts.channel_url) {
    // Reached when no source was given or just `--channel`, which is passed on for cluster_default
    // to weigh. If that returns nothing, the URL stays unset.
    opts.channel_url = TRY(release::cluster_default(ctx.connection, std::nullopt, opts.channel));
  }

  TRY(release::self_update(std::move(opts)));
  return {};
}

}  // namespace

constinit const Command SELF_UPDATE =
    command<self_update>("self-update", "Update this corveladm binary from the release channel")
        .details(
            "Update this `corveladm` binary against the signed Dorva release channel. Verifies "
            "the channel signature against the publisher pubkey baked into the binary; refuses to "
            "act on a tampered or mis-signed manifest. Refuses a build the running corveld cannot "
            "serve yet; update corveld first. Atomic swap; the previous binary is kept at "
            "`corveladm.prev`, and `--rollback` puts it back.");

}  // namespace corveladm::commands
