// `image upload`: an image's content into the data center's image object store, where the nodes
// fetch it themselves once the upload is committed.
#include "corvel-client-core/hooks.hpp"
#include "corvel-crypto/file_digest.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/commands/images/catalogue.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "lumvex-blob-dorva/store.hpp"

namespace corveladm::commands {
namespace {

using crypto::ContentDigest;

struct Upload {
  MutatingArgs mutating;
  Ref image;
  Path file;

  void declare(Args& a) {
    mutating.declare(a);
    a.add(image, "<IMAGE>", IMAGE_HELP);
    a.add(file, "--file <FILE>", "The image content file");
  }
};

/// The file is read twice, to compare it before anything is asked and while it is sent. Only what
/// was sent counts: a file that changed in between is left uncommitted, and its upload lapses.
Result<> image_upload(Context& ctx, const Upload& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto image = TRY(resolve::image(client, args.image));
  if (image.source_url) {
    return fail("image {} already has a source_url: {}", image.id, *image.source_url);
  }

  const auto file = args.file.string();
  const ContentDigest expected{image.sha256, image.size_bytes};
  const auto found = TRY(crypto::digest_file(args.file));
  if (found != expected) {
    return fail(
        "{} is not image {}'s content: file has {} bytes, sha256 {}; the image has {} bytes, "
        "sha256 {}",
        file, image.id, found.size, found.sha256, image.size_bytes, image.sha256);
  }

  const auto summary =
      fmt::format("upload {} ({} bytes) as image {}'s content", file, found.size, image.id);
  return ctx.confirm_and_run(args.mutating, {"upload image content", summary}, [&]() -> Result<> {
    auto start = client.system_image_content_upload_start().image_id(image.id);
    const auto grant = TRY(start.send().context("start the upload"));

    const auto store = tls::build_bounded_client(corvel::client::fetch_limits());
    const auto sent = TRY(blob::put_file_presigned(store, grant.upload_url, args.file)
                              .context("upload the image content"));
    if (sent != expected) {
      return fail(
          "{} changed while it was uploaded: {} bytes with sha256 {} were sent; the upload is not "
          "committed",
          file, sent.size, sent.sha256);
    }

    auto commit = client.system_image_content_upload_commit().image_id(image.id);
    const auto committed = TRY(commit.send().context("commit the upload"));
    println("image {} source_url {}", image.id, committed.source_url.value_or(""));
    return {};
  });
}

}  // namespace

constinit const Command IMAGE_UPLOAD = command<image_upload>(
    "upload",
    "Upload a System image's content into the cluster's image object store and set its "
    "source_url, so nodes fetch it themselves. Root-only. FILE must be the image's gzipped `zfs "
    "send` stream: its size and sha256 are checked against the record first");

}  // namespace corveladm::commands
