/*
 * Runs the image, pool, boot loader and link resources through a real host object while the system
 * tools it calls are fakes. set_fake_state seeds what those tools report, fail_fake makes one of
 * them misbehave, and fake_calls tells how often one was run. A test builds a resource, calls plan
 * with teardown, apply and the prior change sets, and checks the changes or the error that comes
 * back. It then asks the same host whether the state really moved. Host, fake state and folders
 * are shared by the tests, so a test seeds the state it depends on before it plans.
 */
#include <fstream>

#include <gmock/gmock.h>

#include "corvel-crypto/digest.hpp"
#include "host-resources/live/real_host.hpp"
#include "support/http_server.hpp"
#include "support/standin.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using change::ChangeKind;
using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::HttpServer;
using corvel::testing::set_fake_state;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Opened once, during static initialization, and shared by the tests and by the resources they
// build.
const auto HOST = std::make_shared<RealHost>(corvel::open_host().value());
const auto IMAGE = Uuid::parse("0b5c9a3e-4d1f-4c2a-9e8b-6f7a1d2c3b4e").value();

// Packs one small file with tar and returns the archive's bytes. The .zfs.gz name is the one the
// image URL uses, though the content is a gzipped tar.
std::string gzipped_tar() {
  std::filesystem::create_directories("/var/tmp/image/root");
  // The temporary stream closes at the end of this statement, so the text is on disk before tar
  // runs.
  std::ofstream("/var/tmp/image/root/hello") << "hi\n";
  // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that returns
  // void.
  EXPECT_EQ(std::system("tar -C /var/tmp/image -czf /var/tmp/image.zfs.gz root"), 0);
  std::ifstream in("/var/tmp/image.zfs.gz", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The caller gives digest and size, so one server can back both a matching entry and one that does
// not match.
ImageEntry entry_at(const HttpServer& server, std::string sha256, uint64_t size) {
  return {.uuid = IMAGE,
          .manifest_url = corvel::http::Url::parse(server.url("/image.json")).value(),
          .content_url = corvel::http::Url::parse(server.url("/image.zfs.gz")).value(),
          .sha256 = std::move(sha256),
          .size_bytes = size};
}

// Tells whether a name starting with corvel- is left directly in /var/tmp; folders below it are
// not searched.
bool scratch_left() {
  for (const auto& entry : std::filesystem::directory_iterator("/var/tmp"))
    if (entry.path().filename().native().starts_with("corvel-")) return true;
  return false;
}

TEST(Image, DownloadsChecksAndInstallsThenRemovesWhatTheZoneUsed) {
  set_fake_state("pools", R"({"zones": {}})");
  set_fake_state("datasets", R"({"zones": {}})");
  const auto content = gzipped_tar();
  // Answers by path and not from a list, so it does not matter how many requests an install makes
  // or in what order. The doubled braces are fmt's escape for the JSON object's own.
  HttpServer server([&](const corvel::testing::ReceivedRequest& request) {
    if (request.target == "/image.json")
      return corvel::testing::Reply{.body = fmt::format(R"({{"uuid": "{}"}})", IMAGE.to_string())};
    return corvel::testing::Reply{.body = content};
  });

  // The size is right and only the digest is wrong, so the refusal below has to come from the hash
  // check.
  const ImageResource bad("base", entry_at(server, std::string(64, '0'), content.size()), HOST);
  // A plan that does not apply succeeds even with the wrong digest, since nothing has been
  // compared yet.
  EXPECT_EQ(bad.plan(false, false, {}).value()[0].changes.at(0).after,
            "base (" + IMAGE.to_string() + ")");
  EXPECT_THAT(bad.plan(false, true, {}).error().joined(),
              HasSubstr("downloaded image content sha256 does NOT match channel manifest: "));
  // A refused download must clean up after itself as a successful one does, or each failed try
  // would fill /var/tmp further.
  EXPECT_FALSE(scratch_left());

  const ImageResource good(
      "base", entry_at(server, corvel::crypto::sha256_hex(content), content.size()), HOST);
  EXPECT_TRUE(good.plan(false, true, {}));
  EXPECT_TRUE(HOST->image_installed(IMAGE).value());
  EXPECT_FALSE(scratch_left());
  // With the image installed, a second applying pass finds nothing to do. The text is now the bare
  // name, without the uuid that the creation showed in brackets.
  const auto again = good.plan(false, true, {}).value()[0].changes.at(0);
  EXPECT_EQ(again.kind, ChangeKind::Noop);
  EXPECT_EQ(again.before, "base");

  // Torn down after a zone that ran it; a plan alone uninstalls nothing.
  auto zone = ChangeSet::for_resource("zone", "web", true);
  // The zone's image is carried as a noop change in its set, and that is where a later teardown
  // plan finds the uuid. Without a zone set to read it from, the plan would not know what to
  // uninstall.
  zone.push(Change::noop("image_uuid", IMAGE.to_string()));
  const std::vector prior = {zone};
  const auto listed = good.plan(true, false, prior).value()[0].changes;
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].kind, ChangeKind::Delete);
  EXPECT_TRUE(HOST->image_installed(IMAGE).value());
  EXPECT_TRUE(good.plan(true, true, prior));
  EXPECT_FALSE(HOST->image_installed(IMAGE).value());
  // Tearing down twice is harmless: the image is gone, so the change turns from a deletion into
  // absent.
  EXPECT_EQ(good.plan(true, true, prior).value()[0].changes.at(0).field, "absent");

  // Built from zone names alone, without a channel entry, so it can be used to remove but not to
  // install. Asking it to install is an error already at the planning stage.
  const auto orphan = ImageResource::destroy_for_zones(HOST, "base", {"web"});
  EXPECT_EQ(orphan.plan(false, false, {}).error().joined(),
            "image `base` has no channel entry to install");
  // The name is checked on teardown too, before any question of whether the image exists.
  EXPECT_THAT(ImageResource("a/b", std::nullopt, HOST).plan(true, false, {}).error().joined(),
              HasSubstr("cannot name a folder"));
}

TEST(Image, LocalFilesAreUsedInPlace) {
  auto entry =
      ImageEntry{.uuid = IMAGE,
                 .manifest_url = corvel::http::Url::parse("file:///var/tmp/i.json").value(),
                 .content_url = corvel::http::Url::parse("https://x/i.zfs.gz").value()};
  // The manifest is a file URL, so the install takes the local path and expects the content there
  // as well. An https content URL is refused by name instead of being fetched.
  EXPECT_EQ(HOST->image_install("base", entry).error().joined(),
            "bad local image URL https://x/i.zfs.gz");
  // A failing list must come back as an error. Read as "not installed", it would make the next
  // plan install the image again.
  fail_fake({.tool = "pelvo", .prefix = {"list"}, .code = 2});
  EXPECT_EQ(HOST->image_installed(IMAGE).error().joined(), "pelvo list exited exit status: 2");
}

TEST(Zfs, CreatesWhatIsMissingAndNeverDestroys) {
  // Pools mount under their names, and /zones is a folder the stand-in lets be written.
  set_fake_state("pools", "{}");
  set_fake_state("datasets", "{}");
  set_fake_state("disks", R"({"c1t0d0": {}, "c1t1d0": {}})");
  // The braces fill name, vdevs, spares, properties and the bootable flag, in that order.
  const ZpoolResource pool({"zones", {{"mirror", {"c1t0d0", "c1t1d0"}}}, {}, {}, false}, HOST);
  // Teardown of a pool that does not exist reports absent. Once the pool has been created below,
  // the same call reports kept, so the pool outlives even an applied teardown.
  EXPECT_EQ(pool.plan(true, true, {}).value()[0].changes.at(0).field, "absent");
  EXPECT_EQ(pool.plan(false, true, {}).value()[0].changes.at(0).kind, ChangeKind::Create);
  // The fake zpool remembers the creation, so the same plan is now a noop.
  EXPECT_EQ(pool.plan(false, true, {}).value()[0].changes.at(0).kind, ChangeKind::Noop);
  EXPECT_EQ(pool.plan(true, true, {}).value()[0].changes.at(0).field, "kept");

  // The empty optional asks for a file system; a volume would give its size there.
  const DatasetResource dataset({"zones/opt", std::nullopt, {{"compression", "on"}}}, HOST);
  EXPECT_EQ(dataset.plan(false, true, {}).value()[0].changes.at(0).kind, ChangeKind::Create);
  EXPECT_TRUE(HOST->dataset_exists("zones/opt").value());

  // The fourth argument becomes the tail of the change set's id, checked below.
  const PoolPropertyResource autoexpand("zones", "autoexpand", "on", "zones:autoexpand", HOST);
  const auto planned = autoexpand.plan(false, true, {}).value()[0];
  EXPECT_EQ(planned.id, "zpool-property:zones:autoexpand");
  EXPECT_EQ(planned.changes.at(0).kind, ChangeKind::Update);
  EXPECT_EQ(autoexpand.plan(false, false, {}).value()[0].changes.at(0).kind, ChangeKind::Noop);

  fail_fake({.tool = "zpool", .prefix = {"set"}, .code = 0});  // says yes, changes nothing
  const PoolPropertyResource off("zones", "autoexpand", "off", "zones:autoexpand", HOST);
  // The exit status alone is not believed: the property is read back after the set, and an old
  // value makes the plan fail.
  EXPECT_EQ(off.plan(false, true, {}).error().joined(),
            "zpool set autoexpand=off zones left it on");
}

TEST(Zfs, APoolWhoseMirrorsCannotAllBeAddedIsLeftAsItIs) {
  set_fake_state("pools", "{}");
  set_fake_state("datasets", "{}");
  set_fake_state("disks", R"({"d1": {}, "d2": {}, "d3": {}, "d4": {}})");
  fail_fake({.tool = "zpool", .prefix = {"add"}, .stderr_text = "no such device\n"});
  // The last flag, bootable, is what splits the work into a create with the first mirror and an
  // add for the second. With false, one create would carry both mirrors and the failing add would
  // not be run.
  const ZpoolSpec spec{"zones", {{"mirror", {"d1", "d2"}}, {"mirror", {"d3", "d4"}}}, {}, {}, true};
  EXPECT_THAT(ZpoolResource(spec, HOST).plan(false, true, {}).error().joined(),
              ::testing::StartsWith("pool zones was created but not all its vdevs were added; it "
                                    "is left as it is: /usr/sbin/zpool add -f zones mirror d3 d4"));
  // The pool made by the first command is not rolled back, which is what the error text tells the
  // operator.
  EXPECT_TRUE(HOST->pool_exists("zones").value());
}

TEST(Bootblocks, FormatsInstallsThenProvesEveryDisk) {
  set_fake_state("disks", R"({"c1t0d0": {}, "c1t1d0": {}})");
  std::filesystem::create_directories("/opt/root/boot");
  // Each file holds just its own name; the fakes need the files to exist, not to boot.
  for (const auto* name : {"pmbr", "gptzfsboot", "loader64.efi"})
    std::ofstream(fmt::format("/opt/root/boot/{}", name)) << name;
  const BootblocksResource boot("boot", "/opt/root/boot", {"c1t0d0", "c1t1d0"}, HOST);

  // Two changes for each of the two disks, and planning them must not format anything, as the next
  // line checks.
  EXPECT_EQ(boot.plan(false, false, {}).value()[0].changes.size(), 4);
  EXPECT_THAT(fake_calls("mkfs"), IsEmpty());
  EXPECT_TRUE(boot.plan(false, true, {}));
  EXPECT_EQ(fake_calls("mkfs").size(), 2);
  EXPECT_EQ(fake_calls("installboot").size(), 2);
  // As many unmounts as formats, so no partition stays mounted after the run.
  EXPECT_EQ(fake_calls("umount").size(), 2);
  EXPECT_EQ(boot.plan(true, true, {}).value()[0].changes.at(1).field, "kept");

  std::filesystem::remove("/opt/root/boot/loader64.efi");
  // Seeds the disk afresh, so that what the first run put on it cannot satisfy the check for the
  // loader.
  set_fake_state("disks", R"({"c1t0d0": {}})");
  const BootblocksResource bare("boot", "/opt/root/boot", {"c1t0d0"}, HOST);
  // The tools having run is not enough: the partition itself is looked at afterwards, and a
  // missing loader names the disk.
  EXPECT_EQ(bare.plan(false, true, {}).error().joined(),
            "boot pool boot: disk c1t0d0's EFI System Partition has no EFI/BOOT/BOOTX64.EFI");
  // An empty disk list is refused even for a teardown that applies nothing.
  EXPECT_EQ(BootblocksResource("boot", "/b", {}, HOST).plan(true, false, {}).error().joined(),
            "boot pool boot has no disks to install a loader on");
}

TEST(Links, AVnicGoesEvenWhenItsInterfaceCannot) {
  // The vnic is created over this etherstub, so the rest of the test has no meaning if it fails.
  ASSERT_TRUE(EtherstubResource("stub0", HOST).plan(false, true, {}));
  const VnicResource vnic("corvel0", "stub0", HOST);
  const auto created = vnic.plan(false, true, {});
  ASSERT_TRUE(created) << created.error().joined();
  EXPECT_EQ(created.value()[0].changes.at(0).kind, ChangeKind::Create);
  // The IP interface is deleted along with the vnic. Its failure must not stop the vnic's removal,
  // or the link would be left behind.
  fail_fake({.tool = "ipadm", .prefix = {"delete-if"}, .code = 1});
  EXPECT_EQ(vnic.plan(true, true, {}).value()[0].changes.at(0).kind, ChangeKind::Delete);
  EXPECT_FALSE(HOST->vnic_exists("corvel0").value());

  const DefaultRouteResource route("10.0.0.1", HOST);
  const auto added = route.plan(false, true, {});
  ASSERT_TRUE(added) << added.error().joined();
  EXPECT_EQ(added.value()[0].changes.at(0).kind, ChangeKind::Create);
  EXPECT_EQ(route.plan(false, false, {}).value()[0].changes.at(0).kind, ChangeKind::Noop);
  EXPECT_EQ(
      DefaultRouteResource("10.0.0.01", HOST).plan(false, false, {}).value()[0].changes.at(0).kind,
      ChangeKind::Create);
}

}  // namespace
}  // namespace host_resources::resources
