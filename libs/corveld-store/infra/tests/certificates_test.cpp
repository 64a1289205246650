#include "corveld-store/infra/certificates.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/infra/job_results.hpp"

namespace corvel::store {
namespace {

TEST(Certificates, KeysNeverShowInADebugFormOrAReference) {
  FdbCaRecord ca{.cert_pem = "CERT", .key_pem = Secret("-----BEGIN PRIVATE KEY-----x")};
  auto debug = record::to_debug(ca);
  EXPECT_EQ(debug.find("BEGIN PRIVATE KEY"), std::string::npos) << debug;
  EXPECT_NE(debug.find("<redacted>"), std::string::npos) << debug;
  EXPECT_NE(record::to_json(ca).find("BEGIN PRIVATE KEY"), std::string::npos);

  CertificateBundle bundle{.zone = "dc.example",
                           .version = 4,
                           .chain_pem = "CHAIN",
                           .private_key_pem = Secret("KEY"),
                           .not_after = Time::from_unix(1'900'000'000)};
  EXPECT_EQ(record::to_debug(bundle).find("KEY\""), std::string::npos);
  auto ref = bundle.to_ref();
  EXPECT_EQ(ref, (CertificateBundleRef{"dc.example", 4, {}, bundle.not_after}));
}

TEST(Certificates, TokenPurposeDefaultsToTheWildcard) {
  auto token = record::from_json<CertBootstrapToken>(
      R"({"id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","zone":"dc.example","description":"p",)"
      R"("secret_hash":"ab","created_at":"2026-01-01T00:00:00Z",)"
      R"("expires_at":"2026-01-01T01:00:00Z"})");
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(token->purpose, CertPurpose::DnsWildcard);
  EXPECT_FALSE(token->zone_uuid || token->consumed_at);

  auto schema = record::schema_of<CertPurpose>(record::SchemaSettings::data_model());
  EXPECT_EQ(schema["oneOf"][0].to_string(), R"({"enum":["fdb-member"],"type":"string"})");
  EXPECT_EQ(schema["oneOf"].elements().size(), 7u);
  auto token_schema = record::schema_of<CertBootstrapToken>(record::SchemaSettings::data_model());
  EXPECT_EQ(token_schema["properties"]["purpose"]["default"], "dns-wildcard");
}

TEST(JobResults, DefaultsAndNulls) {
  EXPECT_EQ(record::to_json(SourceFilesystemDetails{.dataset = "zones/x"}),
            R"({"dataset":"zones/x","original_quota_bytes":null,)"
            R"("original_refreservation_bytes":null,"snapshots":[],"encrypted":false})");
  EXPECT_EQ(record::from_json<ZfsSendResult>("{}").take().bytes_streamed, 0u);
  auto result = record::from_json<FdbCliResult>(R"({"exec":"status"})").take();
  EXPECT_TRUE(result.stdout_.empty() && result.stderr_.empty());
  EXPECT_EQ(record::to_json(result), R"({"exec":"status","stdout":"","stderr":""})");
}

}  // namespace
}  // namespace corvel::store
