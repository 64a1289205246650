/*
 * Lists, refreshes and fills the signed release channel, through three handlers gathered under one
 * command group. Listing works out a channel URL from the options and the cluster's default, then
 * reads the revisions behind it. Refresh and import both make sure of a session before they ask
 * for a client, and leave the signing to corveld. They differ in who moves the files: a refresh is
 * carried out on the server, while an import uploads a local directory with S3 keys given to this
 * program.
 */
#include "corveladm/release/channel.hpp"

#include "corvel-base/environment.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/channel_publish.hpp"
#include "corveladm/release/channel_refresh.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/release/install.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::commands {
namespace {

struct Revisions {
  ChannelArgs channel;

  void declare(Args& a) { a.flatten(channel); }
};

Result<> channel_revisions(Context& ctx, const Revisions& args) {
  // The names bind by position to the fields of ChannelArgs, and both fields have the same type.
  // Swapping them there would still compile, and would pass the URL as the channel name here.
  const auto& [channel_url, channel] = args.channel;
  // The cluster's default is handed to the resolver apart from the user's two options, so the
  // resolver can still tell them from each other. The last argument stays empty because the
  // listing is about the channel as a whole and not about one sealed revision.
  auto cluster = TRY(release::cluster_default(ctx.connection, channel_url, channel));
  const auto url =
      TRY(release::resolve_channel_url(channel_url, channel, std::move(cluster), std::nullopt));
  return release::list_revisions(url);
}

struct Refresh {
  std::optional<std::string> revision;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(revision, "--revision <STAMP>",
          "Pin (or roll back) to one sealed revision — a stamp from `channel revisions`. "
          "Omitted: the channel's moving pointer");
    a.add(no_wait, "--no-wait",
          "Print the operation id and return instead of waiting for the publish to finish");
  }
};

Result<> channel_refresh(Context& ctx, const Refresh& args) {
  // The session itself is dropped here; the call is made for its error, which gains a message
  // saying why a refresh needs one. Asking for the client first would lose that explanation.
  TRY(ctx.session().context(
      "resolve the authenticated corveladm session (channel refresh publishes via corveld)"));
  const auto client = TRY(ctx.client());
  return release::refresh_channel(args.revision, client, args.no_wait, ctx.clock);
}

// The two keys are optional because the handler can also take them from the environment, so their
// absence is not yet an error at parsing. The secret key is held as a Secret, the access key as a
// plain string.
struct Import {
  Path image_dir;
  std::string channel, publisher, s3_endpoint, bucket, prefix, region;
  std::optional<std::string> access_key;
  std::optional<Secret> secret_key;

  void declare(Args& a) {
    a.add(image_dir, "--image-dir <DIR>",
          "Directory of built artifacts (images + agent tarballs + install.sh + the corveladm "
          "tarball), the same tree `setup --image-dir` installs from; `make dist` ships all of "
          "it, so there is nothing else to point at");
    a.add(channel, "--channel <CHANNEL>",
          "Channel name; must match the booter's [kesh.setup] channel")
        .defaults_to("dc");
    a.add(publisher, "--publisher <PUBLISHER>", "Publisher string recorded in the manifest")
        .defaults_to("dc-operator");
    a.add(s3_endpoint, "--s3-endpoint <URL>",
          "In-cluster S3 endpoint (the dorvad zone), e.g. http://10.0.0.20:9000");
    a.add(bucket, "--bucket <BUCKET>", "Bucket holding the channel (anonymous-read)")
        .defaults_to("corvel-images");
    a.add(prefix, "--prefix <PREFIX>",
          "Key prefix inside the bucket; the booter's upstream URL ends with this")
        .defaults_to("channel");
    a.add(region, "--region <REGION>", "S3 region name (dorvad convention)")
        .defaults_to("us-east-1");
    a.add(access_key, "--access-key <ACCESS_KEY>", "S3 access key (or CORVELADM_S3_ACCESS_KEY)");
    a.add(secret_key, "--secret-key <SECRET_KEY>", "S3 secret key (or CORVELADM_S3_SECRET_KEY)");
  }
};

Result<> channel_import(Context& ctx, const Import& args) {
  // The flag is tested for presence and wins over the variable: with `--access-key A` and
  // CORVELADM_S3_ACCESS_KEY set to B, A is used. The variable is not even read then.
  auto access_key = args.access_key ? args.access_key : env_var("CORVELADM_S3_ACCESS_KEY");
  if (!access_key)
    return fail("no S3 access key: pass --access-key or set CORVELADM_S3_ACCESS_KEY");
  // The environment yields a plain string, so transform wraps it in a Secret; that gives both
  // branches the same type and leaves an unset variable empty for the check below.
  auto secret_key = args.secret_key
                        ? args.secret_key
                        : env_var("CORVELADM_S3_SECRET_KEY").transform([](std::string key) {
                            return Secret(std::move(key));
                          });
  if (!secret_key)
    return fail("no S3 secret key: pass --secret-key or set CORVELADM_S3_SECRET_KEY");

  // Both keys are known to be present by now, so they can be dereferenced and moved out. They must
  // not be used after this, except through target.
  const release::ChannelStoreTarget target{.s3_endpoint = args.s3_endpoint,
                                           .bucket = args.bucket,
                                           .prefix = args.prefix,
                                           .region = args.region,
                                           .access_key = std::move(*access_key),
                                           .secret_key = std::move(*secret_key)};
  // This comes after the key checks, so a missing S3 key is reported before any session is looked
  // up, and before anything is uploaded.
  TRY(ctx.session().context(
      "resolve the authenticated corveladm session (channel import signs via corveld)"));
  const auto client = TRY(ctx.client());
  const auto base = TRY(release::publish_channel_from_image_dir(client, target, args.image_dir,
                                                                args.channel, args.publisher));
  // The booter has to be configured with these same two values, so the URL printed is the one that
  // publishing returned, not one put together again from the options.
  println(
      "Signed by the cluster's DC channel-signing key; a booter whose [kesh.setup] has "
      "upstream_channel_url = {} and channel = {} converges on its next mirror refresh.",
      quote(base), quote(args.channel));
  return {};
}

// Each entry names its handler as a template argument. The array has static storage, so CHANNEL
// can refer to it for the whole run.
constexpr Command COMMANDS[] = {
    command<channel_revisions>("revisions",
                               "List the channel's sealed revisions (newest first), marking the "
                               "one the moving pointer currently advertises"),
    command<channel_refresh>(
        "refresh",
        "Mirror the configured upstream release channel (`channel.upstream_url`) into the "
        "in-cluster Dorva channel: corveld fetches upstream, verifies it against the publisher "
        "key, and re-signs the manifest with the cluster's own DC channel-signing key, so no S3 "
        "credentials cross the wire. Starts the server-side publish and waits for it; the fleet "
        "converges on the booter mirrors' next refresh"),
    command<channel_import>(
        "import",
        "Publish a locally built release (an --image-dir tree) into the in-cluster Dorva "
        "channel: sha256 + upload in the booter mirror's layout, signed by the cluster's own DC "
        "channel-signing key via corveld (operator API auth is the provenance — no key "
        "ceremony). The fleet converges on the mirror's next refresh; CNs keep fetching from the "
        "booter, never this bucket. This is the air-gapped / locally-built publisher flow; a "
        "connected cluster refreshes from upstream with `channel refresh`"),
};

}  // namespace

constinit const Command CHANNEL =
    group("channel", "Work with the signed release channel", COMMANDS)
        .details(
            "Work with the release channel: list the sealed revisions an operator can pin or "
            "roll back to with `--revision`, refresh the in-cluster mirror from upstream "
            "(`refresh`), or publish a locally built tree into it (`import`).");

}  // namespace corveladm::commands
