#include "corvel-setupd/service/storage/root_password.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvel-base/process.hpp"

namespace corvel::setupd::storage {
namespace {

TEST(RootPassword, Sha512CryptOfThePublishedVectorsAndOfTheHost) {
  // From the published description of the scheme: the salt is cut to 16 characters.
  EXPECT_EQ(sha512_crypt("Hello world!", "saltstring"),
            "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4OTLiBFdcbY"
            "EdFCoEOfaS35inz1");
  EXPECT_EQ(sha512_crypt("a very much longer text to encrypt.  This one even stretches over more"
                         "than one line.",
                         "toolongsaltstringthatisveryverylong")
                .substr(0, 20),
            "$6$toolongsaltstrin$");

  const RootPassword typed{RootPassword::Plain{Secret("corr3ct horse")}};
  const std::string first = shadow_hash(typed).value();
  const std::string second = shadow_hash(typed).value();
  EXPECT_NE(first, second);
  for (const auto& hash : {first, second}) {
    ASSERT_EQ(hash.size(), 106u);
    EXPECT_TRUE(hash.starts_with("$6$"));
    EXPECT_EQ(hash[19], '$');
    const std::string salt = hash.substr(3, 16);
    const auto checked = run_process({.argv = {"openssl", "passwd", "-6", "-salt", salt, "-stdin"},
                                      .input = "corr3ct horse\n",
                                      .timeout = 60s});
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->out, hash + "\n");
  }
  EXPECT_EQ(shadow_hash({RootPassword::Hashed{"$y$j9T$x$y"}}).value(), "$y$j9T$x$y");
}

TEST(RootPassword, OnlyThePasswordFieldOfRootChanges) {
  const struct {
    std::string_view shadow, rewritten;
  } cases[] = {
      {"daemon:*:1::::::\nroot:x:19000:0:99999:7:::\n",
       "daemon:*:1::::::\nroot:H:19000:0:99999:7:::\n"},
      {"root:x", "root:H:\n"},
      {"root:a:1\r\nuser:b:2\r\n\r\nroot:c:3", "root:H:1\nuser:b:2\n\nroot:H:3\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_root_hash(c.shadow, "H").value(), c.rewritten);
  for (std::string_view shadow : {"", " root:x:1\n", "rootx:x:1\n", "Root:x:1\n", "root\n"})
    EXPECT_EQ(with_root_hash(shadow, "H").error().joined(), "the shadow file has no root entry");
}

TEST(RootPassword, PrivateFilesAreMadeOwnerOnly) {
  const auto dir = TempDir::create().value();
  const Path made = dir.path() / "shadow";
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(write_private(made, "secret"));
  ::umask(mask);
  struct stat info{};
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(set_mode(made, 0644));
  ASSERT_TRUE(write_private(made, "x"));
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(read_file(made).value(), "x");

  const Path nowhere = dir.path() / "missing" / "config";
  EXPECT_TRUE(write_private(nowhere, "x")
                  .error()
                  .joined()
                  .starts_with(fmt::format("create {}: ", nowhere)));
  EXPECT_TRUE(
      set_mode(nowhere, 0400).error().joined().starts_with(fmt::format("chmod {}: ", nowhere)));
  EXPECT_EQ(path_str(Path("/usbkey/config")).value(), "/usbkey/config");
  EXPECT_EQ(path_str(Path("/tmp/\xff")).error().joined(), "/tmp/\uFFFD is not UTF-8");
}

}  // namespace
}  // namespace corvel::setupd::storage
