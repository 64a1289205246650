// The size probes against gzip and xz themselves, the copy onto a sparse file, and the small
// helpers of an import.
#include "nocloud-import/pipeline.hpp"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "corvel-base/number.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "nocloud-import/custom_toml.hpp"
#include "nocloud-import/manifest.hpp"

namespace corvel::nocloud {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr size_t MiB = 1024 * 1024;

// Runs a real tool and returns its standard output. A failure is recorded with the tool's standard
// error but does not end the test, so callers go on with whatever output there was.
std::string run(std::vector<std::string> argv, std::optional<std::string> input = {}) {
  const auto output =
      run_process({.argv = std::move(argv), .input = std::move(input), .timeout = 60s});
  EXPECT_TRUE(output && output->status.success()) << (output ? output->err : "");
  return output ? output->out : "";
}

/// Runs of one byte and runs of random ones, so that the files compress unevenly.
std::string sample(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; ++at) {
    // The generator advances on each byte, also within the runs of 'z', so the content depends on
    // size and seed alone. The top byte is taken because the low bits of such a generator repeat
    // after short periods.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    bytes[at] = (at / 4096) % 2 ? static_cast<char>(seed >> 56) : 'z';
  }
  return bytes;
}

class Files : public ::testing::Test {
 protected:
  // Replaces a file of the same name, so a loop may reuse one name for each of its cases.
  Path write(std::string_view name, std::string_view bytes) {
    const auto path = dir.path() / name;
    EXPECT_TRUE(write_atomic(path, bytes));
    return path;
  }

  TempDir dir = *TempDir::create();
};

// Takes the command line tools as the authority: each probe must name the size that gzip or xz
// itself lists for the same file.
TEST_F(Files, SizeProbesAgreeWithGzipAndXz) {
  for (size_t index = 0; index < 20; ++index) {
    // Gives 0, 7919, 31676 and so on up to 2858759 bytes for index 19. The largest makes 44 xz
    // blocks of 65536 bytes, whose sizes the probe has to add up.
    const auto size = index == 0 ? 0 : (index * index * 7919) % (3 * MiB);
    const auto content = sample(size, index);
    SCOPED_TRACE(size);

    const auto gz = write(fmt::format("{}.gz", index), run({"gzip", "-c", "-1"}, content));
    const std::string gzip_list = run({"gzip", "-l", gz.string()});
    // The first line of the listing is a heading; in the second the fields are compressed size,
    // uncompressed size, ratio and name.
    const auto listed = split_whitespace(lines(gzip_list)[1]);
    EXPECT_EQ(std::to_string(*gzip_isize(gz)), listed[1]);

    // Small blocks give the index many records.
    const auto xz =
        write(fmt::format("{}.xz", index), run({"xz", "-c", "-0", "--block-size=65536"}, content));
    std::string uncompressed;
    const std::string xz_list = run({"xz", "--robot", "--list", xz.string()});
    for (const auto line : lines(xz_list)) {
      const auto fields = split(line, "\t");
      // In the tab-separated "file" line the fields after the tag are streams, blocks, compressed
      // size and uncompressed size, which puts the last of these at index 4.
      if (fields[0] == "file") uncompressed = fields[4];
    }
    EXPECT_EQ(std::to_string(*xz_uncompressed_size_from_footer(xz)), uncompressed);
  }
}

// A gzip file needs at least 18 bytes, 10 of header and 8 of trailer. The first case has 17 and
// fails on length; the second has 18 and gets as far as the magic.
TEST_F(Files, SizeProbesRefuseWhatTheyCannotRead) {
  const struct {
    std::string bytes;
    std::string message;
  } CASES[] = {
      {std::string("\x1f\x8b") + std::string(15, '\0'), "gzip file too short"},
      {std::string("\x1f\x8c") + std::string(16, '\0'), "gzip magic mismatch (not a gzip file?)"},
  };
  for (const auto& [bytes, message] : CASES) {
    EXPECT_THAT(gzip_isize(write("probe", bytes)).error().message(), HasSubstr(message));
  }
  // Exactly 18 bytes with no compressed data in them: the probe looks at the magic and at the last
  // four bytes, which it reads with the lowest byte first.
  const auto exact = std::string("\x1f\x8b") + std::string(12, '\0') + "\x01\x02\x03\x04";
  EXPECT_EQ(*gzip_isize(write("exact", exact)), 0x04030201u);

  const auto stream = run({"xz", "-c"}, "hello");
  EXPECT_THAT(xz_uncompressed_size_from_footer(write("short.xz", "YZ")).error().message(),
              HasSubstr("too short to contain a Stream Footer"));
  // Four zero bytes after the stream move the footer away from the end of the file, and the probe
  // does not search backwards for it.
  EXPECT_THAT(xz_uncompressed_size_from_footer(write("padded.xz", stream + std::string(4, '\0')))
                  .error()
                  .message(),
              HasSubstr("Stream Footer magic mismatch"));
  auto lying = stream;
  // The footer is 12 bytes: CRC, Backward Size, flags and magic. The field counts units of four
  // bytes less one, so 0xff declares (255 + 1) * 4 = 1024 bytes of Index, far more than the packed
  // "hello" occupies.
  lying[lying.size() - 8] = '\xff';  // a Backward Size beyond the file
  EXPECT_THAT(xz_uncompressed_size_from_footer(write("lying.xz", lying)).error().message(),
              HasSubstr("shorter than declared Index size"));
  EXPECT_THAT(gzip_isize(dir.path() / "absent").error().message(), HasSubstr("open "));
}

// Each byte carries seven bits, lowest group first, and its top bit says that another follows. So
// 80 01 is 0 + (1 << 7) = 128 in two bytes, and nine bytes hold 63 bits, which is INT64_MAX. A
// lone 80 promises a byte that is not there, and a ninth byte with its top bit set asks for a
// tenth.
TEST(XzIntegers, Decode) {
  using Decoded = std::pair<uint64_t, size_t>;
  EXPECT_EQ(*read_xz_vli("\x7f"), Decoded(127, 1));
  EXPECT_EQ(*read_xz_vli("\x80\x01"), Decoded(128, 2));
  EXPECT_EQ(*read_xz_vli(std::string(8, '\xff') + "\x7f"), Decoded(INT64_MAX, 9));
  EXPECT_EQ(read_xz_vli("\x80").error().message(), "xz VLI: truncated buffer");
  EXPECT_EQ(read_xz_vli("").error().message(), "xz VLI: truncated buffer");
  EXPECT_EQ(read_xz_vli(std::string(9, '\xff')).error().message(), "xz VLI: more than 9 bytes");
}

/// Bytes held in memory, handed out in uneven pieces.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> read(char* buffer, size_t capacity) override {
    // At most 300000 bytes a call, which does not divide 1 MiB, so the copier has to join several
    // short reads. At the end n is 0, the sign that no data is left; a source can be read through
    // once.
    const size_t n = std::min({capacity, bytes_.size() - at_, size_t{300'000}});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

/// `size` zeros, never held: what a decompressor yields for the large gzip file below.
class ZeroSource final : public ByteSource {
 public:
  explicit ZeroSource(uint64_t size) : left_(size) {}
  Result<size_t> read(char* buffer, size_t capacity) override {
    // The minimum is taken in 64 bits and narrowed afterwards, since the remaining count may
    // exceed what size_t holds on a 32-bit platform.
    const auto n = static_cast<size_t>(std::min<uint64_t>(capacity, left_));
    std::memset(buffer, 0, n);
    left_ -= n;
    return n;
  }

 private:
  uint64_t left_;
};

// What a copy returned, along with the position of its progress bar, which shows how far a failed
// copy got.
struct Copied {
  Result<> outcome;
  uint64_t advanced;
};

class Copies : public Files {
 protected:
  /// A sparse file of `size` bytes that stands for a new volume.
  Path volume(uint64_t size) {
    const auto path = dir.path() / "zvol";
    // Emptying the file first removes the data of an earlier copy in the same test; truncate then
    // sets the length without allocating blocks.
    EXPECT_TRUE(write_atomic(path, ""));
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  }

  // Copies into a fresh volume of `size` bytes. The flag keeps one value throughout, so
  // `interrupted` means that the signal had come before the copy began.
  Copied copy(ByteSource& source, uint64_t size, bool interrupted = false) {
    auto bar = ProgressBar::hidden();
    const std::atomic<bool> flag = interrupted;
    auto outcome = copy_with_progress(source, volume(size), size, bar, flag);
    return {std::move(outcome), bar.position()};
  }

  // Counts allocated blocks and not the length, which is what tells a file with holes from a full
  // one. Only two such counts are compared, so their unit does not matter.
  static uint64_t blocks(const Path& path) {
    struct stat facts{};
    ::stat(path.c_str(), &facts);
    return static_cast<uint64_t>(facts.st_blocks);
  }
};

TEST_F(Copies, LeaveZerosUnwrittenAndCopyTheRestExactly) {
  auto content = sample(5 * MiB / 2, 7);
  // The content is 2.5 MiB and its second MiB becomes zero, aligned to the 1 MiB steps in which
  // the copy advances, so that one whole step has nothing to write.
  std::fill_n(content.begin() + MiB, MiB, '\0');
  const auto source = write("source", content);
  TextSource text(content);
  const auto copied = copy(text, content.size());
  ASSERT_TRUE(copied.outcome) << copied.outcome.error().joined();
  // Zeros that were skipped count as progress too; otherwise the bar would stop 1 MiB short.
  EXPECT_EQ(copied.advanced, content.size());

  const auto target = dir.path() / "zvol";
  EXPECT_EQ(
      run_process({.argv = {"cmp", source.string(), target.string()}, .timeout = 60s})->status.code,
      0);
  // Holds only where the file system of the temporary directory supports holes: the source was
  // written in full, the target lacks its middle.
  EXPECT_LT(blocks(target), blocks(source));
}

TEST_F(Copies, FailRatherThanStopShort) {
  // One member that holds 5 GiB of zeros: its trailer says 1 GiB, the length modulo 2^32.
  const auto gz = write("large.gz", "");
  {
    std::string member;
    z_stream zs{};
    // Negative window bits ask for raw deflate without header or trailer. Both are added by hand
    // below, because the member is put together from repeated pieces.
    ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(64 * MiB, '\0');
    std::string chunk(1 * MiB, '\0');
    // A chunk that came back full may have left output pending inside zlib, so deflate runs again
    // until it leaves room in the buffer.
    auto compress = [&](int flush, const std::string& input) {
      std::string out;
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
      zs.avail_in = static_cast<uInt>(input.size());
      do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        deflate(&zs, flush);
        out.append(chunk.data(), chunk.size() - zs.avail_out);
      } while (zs.avail_out == 0);
      return out;
    };
    compress(Z_FULL_FLUSH, zeros);  // after a full flush each 64 MiB compresses alike
    // A full flush ends on a byte boundary and drops the history, so this piece refers to nothing
    // before it and can be appended to itself any number of times.
    const auto repeated = compress(Z_FULL_FLUSH, zeros);
    // Without input this yields just the closing block, which a deflate stream needs at its end.
    const auto ending = compress(Z_FINISH, "");
    deflateEnd(&zs);
    const uint64_t total = 80 * 64 * MiB;
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    member = std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    for (int i = 0; i < 80; ++i) member += repeated;
    member += ending;
    uLong crc = crc32(0, nullptr, 0);
    const uLong crc_of_chunk = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    // Joins the checksums of adjoining pieces, so that the CRC of 5 GiB comes from hashing 64 MiB
    // once.
    for (int i = 0; i < 80; ++i) crc = crc32_combine(crc, crc_of_chunk, zeros.size());
    // The trailer is the CRC and then the length, four bytes each, lowest first. The inner loop
    // drops the upper half of `total`: 0x140000000 is stored as 0x40000000.
    for (const uint64_t word : {uint64_t{crc}, total}) {
      for (int byte = 0; byte < 4; ++byte) member += static_cast<char>((word >> (8 * byte)) & 0xff);
    }
    ASSERT_TRUE(write_atomic(gz, member));
  }
  const auto probed = *gzip_isize(gz);
  EXPECT_EQ(probed, 1024 * MiB);

  ZeroSource zeros(uint64_t{5} * 1024 * MiB);
  // The volume gets the 1 GiB that the probe reported while the source yields 5 GiB. Filling the
  // volume is not success as long as the source has more to give.
  const auto copied = copy(zeros, probed);
  ASSERT_FALSE(copied.outcome);
  EXPECT_THAT(copied.outcome.error().message(), HasSubstr("holds more than the 1073741824 bytes"));

  // Two streams: the footer tells of the last one alone.
  const auto xz = write("two.xz", run({"xz", "-c"}, "first stream\n") + run({"xz", "-c"}, "two\n"));
  EXPECT_EQ(*xz_uncompressed_size_from_footer(xz), 4u);
  // Decompression yields both streams, 13 + 4 = 17 bytes, against the 4 that the footer announced.
  TextSource both(run({"xz", "-dc", xz.string()}));
  EXPECT_FALSE(copy(both, 4).outcome);
}

TEST_F(Copies, StopAtAnInterruptionOrAShortSource) {
  TextSource none("");
  // The source is empty as well, yet the interruption is what gets reported: the flag is looked at
  // before a missing byte can count as a short read.
  const auto interrupted = copy(none, MiB, true);
  EXPECT_EQ(interrupted.outcome.error().message(), "interrupted by signal during zvol write");
  EXPECT_EQ(interrupted.advanced, 0u);

  // The source ends after 1.5 MiB of 3. The first MiB is written and counted; the half that
  // follows does not fill a step, so 2 MiB are reported as remaining.
  TextSource short_source(sample(3 * MiB / 2, 1));
  const auto cut = copy(short_source, 3 * MiB);
  EXPECT_EQ(cut.outcome.error().message(), "read source (2097152 bytes remaining)");
  EXPECT_EQ(cut.advanced, MiB);

  TextSource empty("");
  // Nothing expected and nothing delivered is a success, not a short read.
  EXPECT_TRUE(copy(empty, 0).outcome);
  auto bar = ProgressBar::hidden();
  EXPECT_THAT(
      copy_with_progress(empty, dir.path() / "no" / "zvol", 1, bar, false).error().message(),
      HasSubstr("open zvol "));
}

// Computes the same identifiers with Python: a namespace is derived from the URL, then the name is
// hashed within it. The two spellings of "ubuntu" show that case counts. Changing the URL on
// either side would change every identifier.
TEST(Identifiers, AreThoseOfPythonsUuid5) {
  for (const std::string_view name : {"ubuntu-noble-20260201", "Ubuntu-noble-20260201", ""}) {
    const auto expected = run({"/usr/bin/python3", "-c",
                               "import sys, uuid; print(uuid.uuid5(uuid.uuid5(uuid.NAMESPACE_URL, "
                               "'https://corvel.example/corveladm/nocloud'), sys.argv[1]))",
                               std::string(name)});
    EXPECT_EQ(stable_manifest_uuid(name).to_string() + "\n", expected);
  }
}

TEST(ImportFiles, NamesAndArguments) {
  const auto url = [](std::string_view text) { return *http::Url::parse(text); };
  EXPECT_EQ(*filename_from_url(url("https://x.example/images/disk.qcow2?x=1")), "disk.qcow2");
  // A path that ends in a slash gives an empty name and no error, so the caller has to handle that
  // itself. An escape such as "%20" stays as written.
  EXPECT_EQ(*filename_from_url(url("https://x.example/images/")), "");
  EXPECT_EQ(*filename_from_url(url("https://x.example/a%20b.img")), "a%20b.img");
  EXPECT_EQ(filename_from_url(url("mailto:a@b.example")).error().message(),
            "cannot derive filename from mailto:a@b.example");

  // The size is passed in MiB with the suffix "m", so 10240 means 10 GiB; "-s" makes the volume
  // sparse.
  EXPECT_THAT(zfs::create_zvol_args("zones/import/disk0", 10240),
              ElementsAre("create", "-s", "-V", "10240m", "zones/import/disk0"));

  ResolvedImage image{.series = "rolling", .version = "20260501.523211"};
  // A trailing slash on the directory makes no difference. The two stream files carry the
  // architecture in their names, the manifest does not.
  for (const auto* directory : {"/var/tmp/import", "/var/tmp/import/"}) {
    const auto paths = *OutputPaths::make(directory, "p", image);
    EXPECT_EQ(paths.zfs_path, "/var/tmp/import/p-rolling-20260501.523211.x86_64.zfs");
    EXPECT_EQ(paths.zfs_gz_path, "/var/tmp/import/p-rolling-20260501.523211.x86_64.zfs.gz");
    EXPECT_EQ(paths.manifest_path, "/var/tmp/import/p-rolling-20260501.523211.json");
  }
  // The version becomes part of a file name, so one that would climb out of the directory is
  // refused.
  image.version = "../../etc";
  EXPECT_FALSE(OutputPaths::make("/var/tmp/import", "p", image));
}

// Compares the whole text, since the order of keys is part of the expectation at every depth.
// Empty values are written and not left out, and UINT64_MAX appears with all its digits, which a
// double could not hold.
TEST(Manifests, HoldEveryMemberInKeyOrder) {
  const manifest::ManifestInput input{
      .name = "ubuntu", .sha1 = "", .uuid = Uuid(), .size = UINT64_MAX, .image_size = 0};
  const auto text = record::to_json(manifest::build(input));
  EXPECT_EQ(text,
            R"({"cpu_type":"host","description":"","disabled":false,"disk_driver":"virtio",)"
            R"("files":[{"compression":"gzip","sha1":"","size":18446744073709551615}],)"
            R"("homepage":"","image_size":0,"name":"ubuntu","nic_driver":"virtio","os":"",)"
            R"("owner":"00000000-0000-0000-0000-000000000000","public":true,"published_at":"",)"
            R"("requirements":{"bootrom":"uefi","brand":"bhyve","min_platform":{"7.0":)"
            R"("20260306T044811Z"},"networks":[{"description":"public","name":"net0"}],)"
            R"("ssh_key":false},"state":"active","tags":{"org.vesprix:cloudinit_datasource":)"
            R"("nocloud","role":"os"},"type":"zvol","uuid":"00000000-0000-0000-0000-000000000000",)"
            R"("v":2,"version":""})");
}

TEST(CustomProfiles, CheckTheirUrlsAndDigest) {
  // Fills a complete profile around the three values under test. They are pasted into TOML
  // unescaped, so a caller can pass escapes for the TOML reader to decode.
  const auto profile = [](std::string_view url, std::string_view homepage, std::string_view sha) {
    return custom_toml::Profile::from_toml(fmt::format(
        "url = \"{}\"\nos = \"linux\"\nseries = \" mine \"\nversion = \"1\"\nsha256 = \"{}\"\n"
        "description = \"d\"\nhomepage = \"{}\"\nssh_key = false\nformat = \"raw-xz\"\n",
        url, sha, homepage));
  };
  const auto digest = std::string(64, 'A');
  // The "\\n" reaches TOML as a backslash and an n and is decoded there to a newline. The digest
  // is trimmed and put in lower case, whereas the series keeps its spaces.
  auto good = *(*profile("https://i.example/d.img", "https://i.example/", " " + digest + "\\n"))
                   .into_resolved();
  EXPECT_EQ(good.sha256, std::string(64, 'a'));
  EXPECT_EQ(good.series, " mine ");
  EXPECT_EQ(good.format, SourceFormat::RawXz);
  EXPECT_FALSE(good.ssh_key);

  // The first two rows are wrong in several fields at once and so fix the order of the checks:
  // url, homepage, digest. An empty digest is an error and does not count as absent, and 64
  // characters are not enough if one is no hex digit.
  const struct {
    std::string_view url, homepage;
    std::string sha;
    std::string_view message;
  } REFUSALS[] = {
      {"images/disk.qcow2", "bad", "", "invalid url \"images/disk.qcow2\""},
      {"https://i.example/d", "bad", "", "invalid homepage \"bad\""},
      {"https://i.example/d", "https://i.example/", std::string(63, 'a'),
       "sha256 must be exactly 64 hex chars, got 63 chars: "},
      {"https://i.example/d", "https://i.example/", std::string(63, 'a') + "g", "got 64 chars"},
      {"https://i.example/d", "https://i.example/", "", "got 0 chars: \"\""},
  };
  for (const auto& refusal : REFUSALS) {
    // Reading succeeds for each of these; the values are judged in into_resolved, which consumes
    // the profile.
    auto read = profile(refusal.url, refusal.homepage, refusal.sha);
    ASSERT_TRUE(read) << read.error().joined();
    EXPECT_THAT(std::move(*read).into_resolved().error().message(), HasSubstr(refusal.message));
  }
}

}  // namespace
}  // namespace corvel::nocloud
