// `image avail` and `image import`: what an upstream image service offers, and bringing one of its
// images into a silo once its blob has proved to be what the manifest says.
#include "corvel-base/unicode.hpp"
#include "corvel-settings/settings.hpp"
#include "corveladm/commands/images/catalogue.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/images/upstream.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveld-store/compute/instance.hpp"

namespace corveladm::commands {
namespace {

using admin::Manifest;

constexpr std::string_view SOURCE_HELP = "Override the configured upstream LUMVEX base URL";

struct Avail {
  std::optional<std::string> source;
  std::optional<std::string> name;

  void declare(Args& a) {
    a.add(source, "--source <SOURCE>", SOURCE_HELP);
    a.add(name, "--name <NAME>", "Case-insensitive substring filter on the image name");
  }
};

uint64_t first_file_size(const Manifest& manifest) {
  return manifest.files.empty() ? 0 : manifest.files.front().size;
}

/// Needs no session: the upstream service is read by anybody.
Result<> image_avail(Context& ctx, const Avail& args) {
  const auto base = TRY(resolve_lumvex_base(args.source));
  auto manifests = TRY(lumvex_get_json<std::vector<Manifest>>(base + "/images"));
  if (args.name) {
    const auto wanted = to_lower(*args.name);
    std::erase_if(manifests, [&](const Manifest& m) { return !to_lower(m.name).contains(wanted); });
  }
  if (TRY(emit(ctx.output, manifests))) return {};

  if (manifests.empty()) {
    println("(no images)");
    return {};
  }
  constexpr std::string_view ROW = "{:<36}  {:<24}  {:<12}  {:<8}  {:<14}  {}";
  println(ROW, "UUID", "NAME", "VERSION", "OS", "TYPE", "SIZE");
  for (const auto& m : manifests) {
    println(ROW, m.uuid, m.name, m.version, record::wire_name(m.os), record::wire_name(m.type),
            first_file_size(m));
  }
  return {};
}

struct Import {
  Uuid uuid;
  std::optional<std::string> source;
  std::optional<Ref> silo;

  void declare(Args& a) {
    a.add(uuid, "<UUID>", "Image UUID as listed by `corveladm image avail`");
    a.add(source, "--source <SOURCE>", SOURCE_HELP);
    a.add(silo, "--silo <SILO>", "Target silo; defaults to the `default` silo");
  }
};

/// The control plane is given the upstream's URL of the blob and the digest that the nodes' agents
/// check when they fetch it; the blob itself stays upstream.
Result<> image_import(Context& ctx, const Import& args) {
  TRY(ctx.output.format());
  const auto base = TRY(resolve_lumvex_base(args.source));
  const auto manifest_url = fmt::format("{}/images/{}", base, args.uuid);
  const auto file_url = manifest_url + "/file";

  auto manifest = TRY(lumvex_get_json<Manifest>(manifest_url));
  if (manifest.files.size() != 1) {
    return fail("image {} has {} file entries; exactly one is required", args.uuid,
                manifest.files.size());
  }
  const auto file = manifest.files.front();
  // The size is the unsigned manifest's word: no larger image could ever be used, nor should a
  // claim of one make the read of its blob endless.
  if (file.size > store::MAX_BOOT_DISK_BYTES) {
    return fail(
        "image {}'s manifest claims a blob of {} bytes, more than the {} bytes of the largest "
        "image that the control plane takes",
        args.uuid, file.size, store::MAX_BOOT_DISK_BYTES);
  }
  const auto blob = TRY(lumvex_stream_digests(file_url, file.size));
  TRY(verify_blob_against_manifest(file.size, file.sha1, blob.size, blob.sha1)
          .context("verifying blob for {}", args.uuid));

  auto client = TRY(ctx.client());
  const auto silo = TRY(resolve::silo_id_or_default(client, args.silo));
  const admin::NewImageImport body{
      .source = admin::ImageImportSource::Lumvex{std::move(manifest), file_url, blob.sha256},
      .target = admin::ImageOwnerTarget::Silo{silo},
  };
  auto image = TRY(
      client.image_import_create().body(body).send().context("registering image in silo {}", silo));
  if (!TRY(emit(ctx.output, image))) println("{}", image.id);
  return {};
}

/// The host of the default upstream service, for the help of `avail`.
constexpr std::string_view default_source_host() {
  auto host = settings::DEFAULT_IMAGE_SOURCE.substr(settings::DEFAULT_IMAGE_SOURCE.find("//") + 2);
  return host.substr(0, host.find('/'));
}

constexpr auto AVAIL_ABOUT = [] {
  constexpr std::string_view HEAD = "List images offered by an upstream LUMVEX server (default ";
  constexpr std::string_view TAIL = "). Unauthenticated HTTPS; no corveld round trip";
  std::array<char, HEAD.size() + default_source_host().size() + TAIL.size()> text{};
  auto out = std::ranges::copy(HEAD, text.begin()).out;
  out = std::ranges::copy(default_source_host(), out).out;
  std::ranges::copy(TAIL, out);
  return text;
}();

}  // namespace

constinit const Command IMAGE_AVAIL =
    command<image_avail>("avail", std::string_view(AVAIL_ABOUT.data(), AVAIL_ABOUT.size()));
constinit const Command IMAGE_IMPORT = command<image_import>(
    "import",
    "Import one upstream image into a silo: fetch + verify the blob, then register it via the "
    "existing from-lumvex path. The per-CN agent re-fetches from `source` at provision time, so "
    "production flips this by mirroring the blob and re-pointing `source`");

}  // namespace corveladm::commands
