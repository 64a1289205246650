#include "corvel-admin-client/hardware.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-pi-source/source.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/nodes/commands.hpp"
#include "corveladm/views/nodes.hpp"

namespace corveladm::commands {
namespace {

using store::ResolvedPi;

struct PiStageArgs {
  std::optional<pi::PiSource> source;
  std::string stamp;
  std::optional<std::string> base_url;
  std::optional<std::string> platform_url;
  std::optional<std::string> platform_sha256;
  std::optional<std::string> boot_url;
  std::optional<std::string> boot_sha256;
  bool enrollment = false;

  void declare(Args& a) {
    a.add(source, "--source <SOURCE>", "Named upstream source. Required unless --platform-url");
    a.add(stamp, "--stamp <STAMP>", "PI stamp, or \"latest\" to follow the source's pointer")
        .defaults_to(pi::LATEST);
    a.add(base_url, "--base-url <BASE_URL>", "Override the source base URL (DC mirror / air gap)");
    a.add(platform_url, "--platform-url <PLATFORM_URL>",
          "Explicit platform tarball URL instead of a named source; requires a concrete --stamp")
        .conflicts_with(source, base_url);
    a.add(platform_sha256, "--platform-sha256 <PLATFORM_SHA256>",
          "Pinned sha256 for --platform-url (the booter records its own computed digest either "
          "way)")
        .needs(platform_url);
    a.add(boot_url, "--boot-url <BOOT_URL>", "Explicit boot (loader) tarball URL")
        .needs(platform_url);
    a.add(boot_sha256, "--boot-sha256 <BOOT_SHA256>").needs(boot_url);
    a.add(enrollment, "--enrollment", "Also make this stamp the enrollment PI");
  }
};

Result<ResolvedPi> resolve_image(const PiStageArgs& args) {
  if (args.source) {
    return pi::resolve(tls::build_bounded_client(corvel::client::fetch_limits()), *args.source,
                       args.base_url, args.stamp)
        .context("resolve the platform image from the upstream source");
  }

  if (!args.platform_url) return fail("pass exactly one of --source or --platform-url");
  if (args.stamp == pi::LATEST) {
    return fail("--platform-url needs a concrete --stamp, not \"latest\"");
  }
  if (!store::valid_pi_stamp(args.stamp)) {
    return fail("{} is not a valid PI stamp", quote(args.stamp));
  }
  return ResolvedPi{
      .stamp = args.stamp,
      .platform_url = *args.platform_url,
      .platform_sha256 = args.platform_sha256,
      .boot_url = args.boot_url,
      .boot_sha256 = args.boot_sha256,
  };
}

/// Puts the image at the end of the list, in place of any earlier request for its stamp.
void stage(std::vector<admin::PiStageRequest>& staging, const ResolvedPi& image) {
  std::erase_if(staging, [&](const auto& request) { return request.stamp == image.stamp; });
  staging.push_back({
      .boot_sha256 = image.boot_sha256,
      .boot_url = image.boot_url,
      .platform_sha256 = image.platform_sha256,
      .platform_url = image.platform_url,
      .stamp = image.stamp,
  });
}

Result<> pi_stage(Context& ctx, const PiStageArgs& args) {
  TRY(ctx.output.format());
  const auto image = TRY(resolve_image(args));
  auto client = TRY(ctx.client());

  auto policy = TRY(client.cn_boot_policy_view().send().context("read the current cn_boot policy"));
  stage(policy.pi_staging, image);
  if (args.enrollment) policy.enrollment_pi = image.stamp;

  auto request = client.cn_boot_policy_update().body(policy);
  policy = TRY(request.send().context("write the staging request into the cn_boot policy"));
  if (TRY(emit(ctx.output, policy))) return {};

  println("Staging PI {} ({}{})", image.stamp, image.platform_url,
          image.boot_url ? " + " + *image.boot_url
                         : " ; no boot tarball published for this stamp — any already-staged "
                           "loader stays in place");
  if (args.enrollment) println("Enrollment PI set to {}", image.stamp);
  println("The booter ingests in the background; watch its healthz pi.staging_pending.");
  return {};
}

Result<> pi_list(Context& ctx) {
  TRY(views::PI_STAGING.check(ctx.output));
  auto client = TRY(ctx.client());
  auto policy = TRY(client.cn_boot_policy_view().send().context("read the cn_boot policy"));
  return render_list(views::PI_STAGING, policy.pi_staging, ctx.output);
}

constexpr Command COMMANDS[] = {
    command<pi_stage>("stage",
                      "Resolve a platform image from an upstream source (or explicit URLs) and add "
                      "it to the boot policy's staging list"),
    command<pi_list>("list", "Show the boot policy's PI staging list").alias("ls"),
};

}  // namespace

constinit const Command PI =
    group("pi", "Stage platform images onto the booter", COMMANDS)
        .details(
            "Stage platform images onto the booter (RFD 00024). Staging is desired state on the "
            "boot policy; the booter ingests in the background (watch its healthz "
            "`pi.staging_pending`).");

}  // namespace corveladm::commands
