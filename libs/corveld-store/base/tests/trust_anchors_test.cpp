/*
 * Checks the validation of a bundle of trusted certificates against material freshly made by the
 * openssl tool, so openssl and sh must be installed. The bundles are made once, altered in small
 * ways, and passed to validate, which gives the number of certificates or a typed error. Messages
 * name the block at fault or compare the counts of markers and complete blocks.
 */
#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corveld-store/base/config_content.hpp"

namespace corvel::store::config_content::trust_anchors {
namespace {

// Made by openssl: two self-signed certificates, a key, a CRL and a trusted-certificate block.
struct Bundles {
  // described is the second certificate with subject and issuer lines before its PEM block;
  // trusted carries the TRUSTED CERTIFICATE label.
  std::string first, second, key, crl, trusted, described;
};

const Bundles& made() {
  // A static local runs this once per process, and later calls share the result. The files are
  // read into strings before dir goes out of scope.
  static const Bundles bundles = [] {
    auto dir = TempDir::create().value();
    const std::string script = R"(set -e
      openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem 2>/dev/null
      openssl req -x509 -new -key key.pem -subj /CN=one -days 1 -out first.pem
      openssl req -x509 -new -key key.pem -subj /CN=two -days 1 -out second.pem
      printf '[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\ndefault_md = sha256\n' > ca.cnf
      : > index.txt
      openssl ca -gencrl -config ca.cnf -keyfile key.pem -cert first.pem -crldays 1 \
        -out crl.pem 2>/dev/null
      openssl x509 -in first.pem -trustout -addtrust serverAuth -out trusted.pem
      openssl x509 -in second.pem -subject -issuer -out described.pem)";
    auto run = run_process(
        {.argv = {"sh", "-c", "cd " + dir.path().string() + " && " + script}, .timeout = 60s});
    EXPECT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
    // A file that cannot be read becomes an empty string instead of stopping the run.
    const auto read = [&](const char* name) { return read_file(dir.path() / name).value_or(""); };
    return Bundles{read("first.pem"), read("second.pem"),  read("key.pem"),
                   read("crl.pem"),   read("trusted.pem"), read("described.pem")};
  }();
  return bundles;
}

// Reduces the outcome to text, the count or the message, and also requires each failure to carry
// TrustAnchorsError.
std::string verdict(std::string_view value) {
  auto count = validate(value);
  if (count) return fmt::format("{}", *count);
  EXPECT_TRUE(count.error().find<TrustAnchorsError>());
  return count.error().message();
}

TEST(TrustAnchors, BundlesMadeByOpenssl) {
  const auto& b = made();
  ASSERT_TRUE(b.described.starts_with("subject="));
  ASSERT_TRUE(b.trusted.starts_with("-----BEGIN TRUSTED CERTIFICATE-----"));

  const auto mismatch = [](int begin, int end, int blocks) {
    return fmt::format(
        "found {} BEGIN and {} END markers but {} complete blocks; each BEGIN and END marker must "
        "start its own line",
        begin, end, blocks);
  };
  const std::string only = "; only CERTIFICATE blocks are permitted";
  // Dropping the newline puts the second BEGIN on the same line as the first END. Both markers are
  // still counted, but only one block is complete, hence 2, 2, 1.
  const auto joined =
      replace_all(b.first, "-----END CERTIFICATE-----\n", "-----END CERTIFICATE-----") + b.second;
  // The marker start "-----END " is 9 characters long, so 15 keeps "-----END CERTIF" and breaks
  // off mid-label.
  const auto cut = b.first.substr(0, b.first.rfind("-----END ") + 15);
  // Leaves four closing dashes on both marker lines. In its row below this is reported as block 2,
  // although a trusted block stands before it: that one is not numbered.
  const auto broken_second = replace_all(b.second, "-----\n", "----\n");

  const std::pair<std::string, std::string> cases[] = {
      {"", "0"},
      {"  \n\n \t", "0"},
      {b.first, "1"},
      {b.first + b.described + b.second, "3"},
      {b.first + "\r\n" + replace_all(b.second, "\n", "\r\n"), "2"},
      {"/etc/ssl/certs/ca.pem",
       "the value contains no certificate; the agent does not apply it. Reset the key for a "
       "public-CA DC"},
      {b.first + b.key, "PEM block 2 is a private key" + only},
      {b.crl + b.first, "PEM block 1 is a CRL" + only},
      {joined, mismatch(2, 2, 1)},
      {b.trusted, mismatch(1, 1, 0)},
      {b.trusted + b.first, mismatch(2, 2, 1)},
      {cut, "PEM block 1: section end \"CERTIFICATE\" missing"},
      {b.first + b.trusted + broken_second,
       R"(PEM block 2: illegal section start: "-----BEGIN CERTIFICATE----")"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       "PEM block 1: not a usable X.509 certificate ("},
      {"-----BEGIN CERTIFICATE-----\nA!AA\n-----END CERTIFICATE-----\n", "PEM block 1: Invalid"},
      {"-----BEGIN X 1-----\n!\n-----END X 1-----\n" + b.first, mismatch(2, 2, 1)},
      {"x -----BEGIN CERTIFICATE-----\n" + b.first, mismatch(2, 1, 1)},
      {"-----BEGIN CERTIFICATE-----\n" + b.first, mismatch(2, 1, 1)},
  };
  // Compares only as much as the row gives, so a row may stop before the detail that varies.
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(verdict(value).substr(0, expected.size()), expected) << value;
}

}  // namespace
}  // namespace corvel::store::config_content::trust_anchors
