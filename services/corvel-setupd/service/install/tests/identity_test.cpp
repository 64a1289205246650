#include "corvel-setupd/service/install/identity.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvel-base/uuid.hpp"

namespace corvel::setupd {
namespace {

TEST(Tls, TheCertificateIsMadeOnceAndKeptPrivately) {
  const auto dir = TempDir::create().value();
  const auto made = load_or_create_tls(dir.path(), {"localhost", "10.0.0.5"}).value();
  EXPECT_EQ(made.fingerprint.size(), 95u);
  EXPECT_EQ(made.fingerprint.find_first_not_of("0123456789ABCDEF:"), std::string::npos);
  EXPECT_TRUE(made.key_pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  for (const char* name : {"tls-key.pem", "tls-cert.pem", "tls-fingerprint"}) {
    struct stat status{};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
  }

  // Kept whatever names the next start gives, the fingerprint read without white space.
  ASSERT_TRUE(write_atomic(dir.path() / "tls-fingerprint", " " + made.fingerprint + "\n"));
  const auto kept = load_or_create_tls(dir.path(), {"other"}).value();
  EXPECT_EQ(kept.cert_pem, made.cert_pem);
  EXPECT_EQ(kept.fingerprint, made.fingerprint);

  ASSERT_TRUE(remove_file(dir.path() / "tls-cert.pem"));
  const auto renewed = load_or_create_tls(dir.path(), {"localhost"}).value();
  EXPECT_NE(renewed.fingerprint, made.fingerprint);
  EXPECT_EQ(read_file(dir.path() / "tls-key.pem").value(), renewed.key_pem);
}

TEST(Tls, ANameThatIsNeitherAddressNorAsciiIsRefused) {
  const auto made = self_signed({"bücher.example"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "installer TLS certificate names");
}

TEST(Tls, ASymbolicLinkInPlaceOfTheKeyIsRefused) {
  const auto dir = TempDir::create().value();
  const Path elsewhere = dir.path() / "elsewhere";
  ASSERT_TRUE(write_atomic(elsewhere, "keep me"));
  std::filesystem::create_symlink(elsewhere, dir.path() / "tls-key.pem");
  EXPECT_FALSE(load_or_create_tls(dir.path(), {"localhost"}));
  EXPECT_EQ(read_file(elsewhere).value(), "keep me");
}

TEST(ServerUuid, UnusableUuidsAreReplacedByOneKeptInTheStateDirectory) {
  EXPECT_TRUE(is_usable_uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_TRUE(is_usable_uuid("0f8fad5bd9cb469fa16570867728950e"));
  for (const char* unusable : {"00000000-0000-0000-0000-000000000000",
                               "ffffffff-ffff-ffff-ffff-ffffffffffff", "Not Settable", ""})
    EXPECT_FALSE(is_usable_uuid(unusable)) << unusable;

  const auto dir = TempDir::create().value();
  config::Facts own;
  own.identity.emplace().server_uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  EXPECT_EQ(assign_server_uuid_if_needed(own, dir.path()).value(), std::nullopt);
  EXPECT_FALSE(assigned_server_uuid(dir.path()));

  config::Facts none;
  const auto assigned = assign_server_uuid_if_needed(none, dir.path()).value();
  ASSERT_TRUE(assigned);
  EXPECT_TRUE(Uuid::parse_hyphenated(*assigned));
  EXPECT_EQ(none.identity->server_uuid, assigned);

  config::Facts nil;
  nil.identity.emplace().server_uuid = "00000000-0000-0000-0000-000000000000";
  nil.identity->manufacturer = "Acme";
  EXPECT_EQ(assign_server_uuid_if_needed(nil, dir.path()).value(), assigned);
  EXPECT_EQ(nil.identity->manufacturer, "Acme");
  EXPECT_EQ(assigned_server_uuid(dir.path()), assigned);
}

TEST(Callback, AUrlOfWhiteSpaceIsNone) {
  const auto dir = TempDir::create().value();
  EXPECT_FALSE(remembered_callback(dir.path()));
  ASSERT_TRUE(remember_callback(dir.path(), " \n"));
  EXPECT_FALSE(remembered_callback(dir.path()));
  ASSERT_TRUE(remember_callback(dir.path(), "https://ci.example/report"));
  EXPECT_EQ(remembered_callback(dir.path()), "https://ci.example/report");
}

TEST(Callback, TheReportWritesEveryKey) {
  EXPECT_EQ(report_json({.state = "failed", .message = "error: \"x\""}),
            R"({"state":"failed","answers_fingerprint":null,"server_uuid":null,"console_url":null,)"
            R"("insecure_issuer":false,"message":"error: \"x\""})");
}

}  // namespace
}  // namespace corvel::setupd
