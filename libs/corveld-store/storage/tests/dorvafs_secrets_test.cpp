/*
 * Pins the exact texts, file mode and error messages of the DorvaFS keys, cluster secrets, secrets
 * file and certificate stream names. Keys come from fixed hex where a literal result is compared,
 * and are generated where only equality or difference counts. Debug output, the written file and
 * the reader's messages all depend on the field names and their order, so renaming or moving a
 * field breaks several tests at once. The tests share only constants and one helper, and can run
 * in any order.
 */
#include "corveld-store/storage/dorvafs_secrets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvel-base/file.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

const Uuid ZONE = Uuid::parse("6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0").take();
// 64 digits, so 32 bytes. The letters make a change of case visible, and the first byte is zero,
// which shows up code that treats key bytes as a C string.
const std::string HEX = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// For text known to be valid: the result is taken without a check, so the tests of bad text call
// `from_hex` themselves.
DorvafsKey key(std::string_view hex) {
  return DorvafsKey::from_hex(hex).take();
}

TEST(DorvafsKey, ReadsEitherCaseAndWritesLowerCase) {
  std::string upper = HEX;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(key(upper), key(HEX));
  EXPECT_EQ(key(upper).to_hex(), HEX);

  // The first five are wrong in length: 62, 63, 65, 66 and 0 digits. The last three are 64
  // characters long, so only a check of each character refuses them; a leading space or plus sign
  // is what number parsers such as `strtoul` would let through.
  for (const std::string& bad :
       {HEX.substr(0, 62), HEX.substr(0, 63), HEX + "0", HEX + "00", std::string(),
        HEX.substr(0, 63) + "g", " " + HEX.substr(1), "+" + HEX.substr(1)}) {
    auto read = DorvafsKey::from_hex(bad);
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.error().message(), "a DorvaFS key must be 64 hex digits");
    EXPECT_TRUE(read.error().find<DorvafsSecretsError>());
  }
}

TEST(DorvafsKey, ZeroizeClearsTheBytes) {
  auto k = key(HEX);
  k.zeroize();
  EXPECT_EQ(k.to_hex(), std::string(64, '0'));
}

TEST(DorvafsClusterSecrets, KeyIdsAreChecked) {
  auto secrets = DorvafsClusterSecrets::generate();
  EXPECT_EQ(secrets.mount_issuer_key_id, "mount-1");
  EXPECT_EQ(secrets.fs_root_key_id, "root-1");
  EXPECT_TRUE(secrets.validate());
  EXPECT_NE(secrets.mount_cap_token_key, secrets.fs_root_key);

  // The length limits are tested on both sides, 64 against 65 and 1 against 0. The accented letter
  // stands for bytes outside ASCII, which do not count as letters here.
  const struct {
    std::string id;
    bool valid;
  } cases[] = {{"a", true},    {std::string(64, 'x'), true},
               {"", false},    {std::string(65, 'x'), false},
               {"a/b", false}, {"a:b", false},
               {"ké", false}};
  for (const auto& [id, valid] : cases) {
    auto copy = secrets;
    copy.fs_root_key_id = id;
    EXPECT_EQ(bool(copy.validate()), valid) << id;
  }

  // With both ids bad, the message names only the mount issuer's, so `validate` reports the first
  // fault in field order.
  secrets.mount_issuer_key_id = "";
  secrets.fs_root_key_id = "";
  EXPECT_EQ(secrets.validate().error().message(),
            "mount_issuer_key_id must be 1 to 64 characters of letters, digits, '.', '_' or '-'");
}

// The same derivation as Python's `HKDF(SHA256(), 32, salt=None, info=label + zone.bytes)`.
TEST(DorvafsClusterSecrets, NodeKeyIsHkdfOfTheRootKeyAndZone) {
  auto secrets = DorvafsClusterSecrets::generate();
  secrets.fs_root_key = key(HEX);
  // The info is the 20 bytes of the label followed directly by the 16 raw bytes of the zone, 36 in
  // all, with no separator and not the zone's printed form.
  const auto info =
      std::string("dorva-fs-node-key-v1") +
      std::string(reinterpret_cast<const char*>(ZONE.bytes.data()), ZONE.bytes.size());
  // The length must be given: the first key byte is zero, so a string built from the pointer alone
  // would end there and be empty.
  std::string root(reinterpret_cast<const char*>(secrets.fs_root_key.bytes().data()), 32);
  const auto expected = crypto::hkdf_sha256(root, "", info, 32);
  const auto derived = secrets.node_key(ZONE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(derived.bytes().data()), 32), expected);
  // The comparison above uses the project's own HKDF, so a change in that function would move both
  // sides together. This literal holds the result still.
  EXPECT_EQ(derived.to_hex(), "f83646a7210a7506f1cd68088c82128f4b34d601260d27b717c39c8c52725cfa");

  // A node key depends on the root key and the zone alone. Replacing another key or renaming the
  // root key's id leaves it as it was, while another zone gives another key.
  auto other = secrets;
  other.chunk_access_key = DorvafsKey::generate();
  other.fs_root_key_id = "root-2";
  EXPECT_EQ(other.node_key(ZONE), derived);
  EXPECT_NE(secrets.node_key(Uuid::random()), derived);
}

TEST(DorvafsClusterSecrets, DebugFormsShowNoKey) {
  auto secrets = DorvafsClusterSecrets::generate();
  secrets.admin_cap_token_key = key(HEX);
  EXPECT_EQ(record::to_debug(secrets.admin_cap_token_key), "DorvafsKey(<redacted>)");
  const auto debug = record::to_debug(secrets);
  EXPECT_EQ(
      debug,
      R"(DorvafsClusterSecrets { mount_issuer_key_id: "mount-1", fs_root_key_id: "root-1", .. })");
  // Searching for the first 8 digits, which are 4 bytes, also catches a debug form that prints a
  // shortened key.
  for (const auto* k : {&secrets.mount_cap_token_key, &secrets.admin_cap_token_key,
                        &secrets.chunk_access_key, &secrets.fs_root_key}) {
    EXPECT_EQ(debug.find(k->to_hex().substr(0, 8)), std::string::npos);
  }
}

TEST(SecretsFile, IsEightLinesOwnerOnlyAndNeverOverwritten) {
  auto dir = TempDir::create().take();
  const auto path = dir.path() / "secrets.json";
  auto secrets = DorvafsClusterSecrets::generate();
  ASSERT_TRUE(write_secrets_file(path, secrets));

  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, read and write
  // for the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600);
  const auto text = read_file(path).take();
  // The whole text is compared, so field order, two-space indent and final newline are all fixed.
  // Doubled braces are how fmt writes a single one.
  EXPECT_EQ(text,
            fmt::format("{{\n"
                        "  \"mount_cap_token_key\": \"{}\",\n"
                        "  \"mount_issuer_key_id\": \"mount-1\",\n"
                        "  \"admin_cap_token_key\": \"{}\",\n"
                        "  \"chunk_access_key\": \"{}\",\n"
                        "  \"fs_root_key\": \"{}\",\n"
                        "  \"fs_root_key_id\": \"root-1\"\n"
                        "}}\n",
                        secrets.mount_cap_token_key.to_hex(), secrets.admin_cap_token_key.to_hex(),
                        secrets.chunk_access_key.to_hex(), secrets.fs_root_key.to_hex()));
  EXPECT_EQ(read_secrets_file(path).take(), secrets);

  // Other secrets are offered for the same path. Comparing the text afterwards shows that the
  // refused write did not truncate or alter the file first.
  auto again = write_secrets_file(path, DorvafsClusterSecrets::generate());
  ASSERT_FALSE(again);
  EXPECT_EQ(read_file(path).take(), text);

  // Mode 0644 adds read permission for group and others. The content is still valid, so the
  // refusal comes from the mode, and its message must not quote a key.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  auto open = read_secrets_file(path);
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().message().find("others can read it"), std::string::npos);
  EXPECT_EQ(open.error().message().find(secrets.fs_root_key.to_hex()), std::string::npos);
}

TEST(SecretsFile, ReaderNamesTheFault) {
  // All the members except `fs_root_key`, 310 characters long, so that each case below can supply
  // that one in its own form.
  const auto members = fmt::format(
      R"("mount_cap_token_key":"{0}","mount_issuer_key_id":"m","admin_cap_token_key":"{0}",)"
      R"("chunk_access_key":"{0}","fs_root_key_id":"r")",
      HEX);
  // Returns an empty text if the read succeeds, so that the caller's comparison fails too and
  // `error()` is not called on a success.
  auto error = [](std::string_view text) {
    auto read = record::from_json<DorvafsClusterSecrets>(text);
    EXPECT_FALSE(read) << text;
    return read ? std::string() : read.error().message();
  };
  // The complete record must read, or the failures below would prove nothing. The root key stands
  // first here but fifth in the written file, so the order of members is free.
  auto read = record::from_json<DorvafsClusterSecrets>(
      fmt::format(R"({{"fs_root_key":"{}",{}}})", HEX, members));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->fs_root_key, key(HEX));

  // The column is that of the name's closing quote: one brace and 13 characters make 14. The name
  // is refused before its value is read.
  EXPECT_EQ(error(fmt::format(R"({{"Fs_root_key":"{}",{}}})", HEX, members)),
            "unknown field `Fs_root_key`, expected one of `mount_cap_token_key`, "
            "`mount_issuer_key_id`, `admin_cap_token_key`, `chunk_access_key`, `fs_root_key`, "
            "`fs_root_key_id` at line 1 column 14");
  // A missing member is known only at the closing brace, which is column 312: 310 characters of
  // members and two braces.
  EXPECT_EQ(error(fmt::format("{{{}}}", members)),
            "missing field `fs_root_key` at line 1 column 312");
  EXPECT_EQ(error(fmt::format(R"({{"fs_root_key":"{}",{}}})", HEX.substr(2), members)),
            "a DorvaFS key must be 64 hex digits at line 1 column 79");
  EXPECT_EQ(error(fmt::format(R"({{"fs_root_key":7,{}}})", members)),
            "invalid type: integer, expected a string at line 1 column 16");
  EXPECT_EQ(
      error(R"("x")"),
      R"(invalid type: string "x", expected struct DorvafsClusterSecrets at line 1 column 3)");
  // Both values suit the first two fields, so the fault is the count, found at the closing
  // bracket: 1 + 66 + 1 + 3 + 1 = 72.
  EXPECT_EQ(error(fmt::format(R"(["{}","m"])", HEX)),
            "invalid length 2, expected struct DorvafsClusterSecrets with 6 elements at line 1 "
            "column 72");
}

TEST(DorvafsCertStream, KeysParseBackOnlyInTheirCanonicalForm) {
  for (const auto role : {DorvafsCertRole::Master, DorvafsCertRole::StorageDaemon,
                          DorvafsCertRole::Chunkd, DorvafsCertRole::Gateway}) {
    const DorvafsCertStream stream{role, ZONE};
    EXPECT_EQ(DorvafsCertStream::parse(stream.key()), stream);
  }
  const DorvafsCertStream storage{DorvafsCertRole::StorageDaemon, ZONE};
  EXPECT_EQ(storage.key(), "dorvafs-storage-daemon:6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0");
  EXPECT_EQ(storage.identity_uri(),
            "urn:dorva:storage-daemon:6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0");

  const std::string z = ZONE.to_string();
  std::string upper = z;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  // Each text differs from a valid key in one respect, such as letter case, another notation for
  // the UUID, an underscore in the role, a lost colon or a trailing space. The last item is an
  // explicit `std::string` because all items of the list must have one type for the loop to deduce
  // it.
  for (const auto& text :
       {"dorvafs-master:" + upper, "dorvafs-master:" + ZONE.simple(), "dorvafs-master:{" + z + "}",
        "dorvafs-master:urn:uuid:" + z, "dorvafs-storage_daemon:" + z, "dorvafs-master" + z,
        "dorvafs-master:" + z + " ", std::string("dorvafs")}) {
    EXPECT_FALSE(DorvafsCertStream::parse(text)) << text;
  }
}

}  // namespace
}  // namespace corvel::store
