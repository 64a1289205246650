// The checksum lists, and each verifier on files whose lists the coreutils themselves wrote.
#include "nocloud-import/verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "support/http_server.hpp"

namespace corvel::nocloud {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::Reply;
using ::testing::HasSubstr;

TEST(ChecksumLists, GnuForm) {
  // The name is the rest of the line after the blanks and any stars, so "my disk.img" is found
  // whole but not by "my". Names are compared with case, digests come back as written with no
  // check that they are hex, and the first matching line wins: "first", not "second".
  const struct {
    std::string_view text, name;
    std::optional<std::string> digest;
  } CASES[] = {
      {"abc123  disk.img\n", "disk.img", "abc123"},
      {"abc123 *disk.img\r\n", "disk.img", "abc123"},
      {"abc123\t**disk.img", "disk.img", "abc123"},
      {"abc123  my disk.img", "my disk.img", "abc123"},
      {"abc123  my disk.img", "my", std::nullopt},
      {"-----\nabc123  disk.img", "disk.img", std::nullopt},  // a line of one word ends the list
      {"ABC123  disk.img", "disk.img", "ABC123"},
      {"abc123  Disk.img", "disk.img", std::nullopt},
      {"\n  # a comment\n\nfirst  disk.img\nsecond  disk.img\n", "disk.img", "first"},
      {"", "disk.img", std::nullopt},
  };
  for (const auto& [text, name, digest] : CASES) {
    EXPECT_EQ(parse_sums_file(text, name), digest) << text;
  }
}

TEST(ChecksumLists, TaggedForm) {
  // The algorithm label is not compared, so a SHA512 line answers as well as a SHA256 one. A line
  // with no "=" or with nothing after it is passed over and the search goes on, which is how
  // "later" is reached. What follows the "=" is kept whole, inner spaces included.
  const struct {
    std::string_view text;
    std::optional<std::string> digest;
  } CASES[] = {
      {"SHA256 (disk.img) = abc123", "abc123"},
      {"SHA256 (disk.img)=abc123\r\n", "abc123"},
      {"SHA512 (disk.img) = abc123", "abc123"},
      {"SHA256 (disk.img.xz) = abc123", std::nullopt},
      {"SHA256 (disk.img) abc123\nSHA256 (disk.img) =\nSHA256 (disk.img) = later", "later"},
      {"SHA256 (disk.img) = abc123 extra", "abc123 extra"},
      {"  # SHA256 (disk.img) = commented\n", std::nullopt},
  };
  for (const auto& [text, digest] : CASES) {
    EXPECT_EQ(parse_bsd_sums_file(text, "disk.img"), digest) << text;
  }
}

// Each test gets a fresh folder with two files of different content, so a list made for `image`
// must fail for `other`. `dir` is declared before the two paths because their initialisers read
// it.
class Verifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_atomic(image, "a cloud image\n"));
    ASSERT_TRUE(write_atomic(other, "another image\n"));
  }

  /// What the tool prints for the image, in the form `flags` ask for, with the image named as
  /// it is in its folder.
  std::string sums(std::string_view tool, std::vector<std::string> flags = {}) {
    std::vector<std::string> argv{std::string(tool)};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // The tool is given the full path and prints it back; cutting the folder from the output
    // leaves the bare "disk.img" that the verifiers look up.
    argv.push_back(image.string());
    const auto output = run_process({.argv = argv, .timeout = 60s});
    EXPECT_TRUE(output && output->status.success());
    return replace_all(output->out, dir.path().string() + "/", "");
  }

  /// Serves `body` and gives its URL.
  http::Url served(const std::string& body) {
    // Replacing `server` shuts down the one before it, so a URL from an earlier call must be used
    // before the next call.
    server = std::make_unique<HttpServer>(std::vector<Reply>{{.body = body}});
    return *http::Url::parse(server->url("/SUMS"));
  }

  std::string sha256_of(const Path& path) { return crypto::sha256_hex(*read_file(path)); }

  TempDir dir = *TempDir::create();
  Path image = dir.path() / "disk.img";
  Path other = dir.path() / "other.img";
  std::unique_ptr<HttpServer> server;
  http::Client client;
};

TEST_F(Verifiers, ProveWhatTheCoreutilsWrote) {
  // The caller computes the sha256 and hands it to `verify`, so `bad` is the true digest of
  // `other`, not a made-up one.
  const std::string good = sha256_of(image), bad = sha256_of(other);
  EXPECT_TRUE(Sha256Pinned(good).verify(image, good, client));
  EXPECT_THAT(Sha256Pinned(good).verify(other, bad, client).error().message(),
              HasSubstr("sha256 mismatch\n  expected: " + good + "\n  actual:   " + bad));
  // A digest in upper case is another digest.
  EXPECT_FALSE(Sha256Pinned(ascii_upper(good)).verify(image, good, client));

  const auto gnu256 = served(sums("sha256sum"));
  EXPECT_TRUE(Sha256SumsTls(gnu256, "disk.img").verify(image, good, client));
  // The list is asked for "disk.img" while the file and digest are those of `other`; the error
  // must name the list that the expected digest came from.
  EXPECT_THAT(Sha256SumsTls(gnu256, "disk.img").verify(other, bad, client).error().message(),
              HasSubstr("(from " + gnu256.to_string() + ")"));
  EXPECT_EQ(Sha256SumsTls(gnu256, "x.img").verify(image, good, client).error().message(),
            "filename x.img not found in " + gnu256.to_string());

  const auto tagged256 = served(sums("sha256sum", {"--tag"}));
  EXPECT_TRUE(Sha256BsdSumsTls(tagged256, "disk.img").verify(image, good, client));
  EXPECT_FALSE(Sha256BsdSumsTls(tagged256, "disk.img").verify(other, bad, client));

  const auto gnu512 = served(sums("sha512sum"));
  // The sha512 verifiers get the same digest argument for both files and still tell them apart, so
  // they must hash the file themselves.
  EXPECT_TRUE(Sha512SumsTls(gnu512, "disk.img").verify(image, "", client));
  EXPECT_THAT(Sha512SumsTls(gnu512, "disk.img").verify(other, "", client).error().message(),
              HasSubstr("sha512 mismatch\n  expected: "));

  // The sidecar verifier takes no file name: it uses the digest in the text whatever name stands
  // beside it.
  const auto sidecar = served(sums("sha512sum"));
  EXPECT_TRUE(Sha512SidecarTls(sidecar).verify(image, "", client));
  EXPECT_FALSE(Sha512SidecarTls(sidecar).verify(other, "", client));
  EXPECT_EQ(Sha512SidecarTls(served("\n\n")).verify(image, "", client).error().message(),
            "empty sha512 sidecar at " + server->url("/SUMS"));

  // The path does not exist and the check still passes, which shows that this verifier never opens
  // the file.
  EXPECT_TRUE(TlsTrustOnly("no digest is published").verify(dir.path() / "absent", "", client));
}

TEST_F(Verifiers, ReadTheListBeforeTheFile) {
  // Both the list and the image are missing here. The error names the list, so a failed download
  // is reported before any time goes into hashing a large file.
  server = std::make_unique<HttpServer>(std::vector<Reply>{{.status = 404}});
  const auto list = *http::Url::parse(server->url("/SHA512SUMS"));
  const auto missing = dir.path() / "absent.img";
  EXPECT_EQ(Sha512SumsTls(list, "disk.img").verify(missing, "", client).error().message(),
            "status from " + list.to_string());

  // With a good list in place, the same missing image is now what the error names.
  const auto named = served(sums("sha512sum"));
  EXPECT_THAT(Sha512SumsTls(named, "disk.img").verify(missing, "", client).error().message(),
              HasSubstr("open " + missing.string()));
}

TEST(Digests, HexAndAnEmptyFile) {
  // The explicit length 3 keeps the leading zero byte, which would otherwise end the string. Each
  // byte gives two digits, so 0x0f becomes "0f".
  EXPECT_EQ(format_hex(std::string("\x00\x0f\xab", 3)), "000fab");
  const auto dir = *TempDir::create();
  ASSERT_TRUE(write_atomic(dir.path() / "empty", ""));
  EXPECT_EQ(*sha512_file(dir.path() / "empty"), crypto::digest_hex(crypto::Algorithm::Sha512, ""));
}

}  // namespace
}  // namespace corvel::nocloud
