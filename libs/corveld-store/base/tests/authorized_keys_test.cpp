/*
 * Checks the authorized_keys validator against real keys made by ssh-keygen and against
 * deliberately broken values. made runs ssh-keygen on first use and the tests share its list,
 * picking keys by position: 0 is ed25519, 1 is rsa at its default size, 4 to 6 are the ecdsa
 * sizes. verdict flattens a validate result into either a count or a message, so that accepted and
 * refused values fit the same string comparison. The machine needs an ssh-keygen that still makes
 * each listed type, dsa included.
 */
#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corveld-store/base/config_content.hpp"

namespace corvel::store::config_content::authorized_keys {
namespace {

// The first two fields of a public key line. data stays in base64, and line() gives the form
// without a comment.
struct Key {
  std::string type, data;
  std::string line() const { return type + " " + data; }
};

/// One key of every type and size that ssh-keygen makes here, each with a comment.
const std::vector<Key>& made() {
  // A function-local static is initialised once, so the tests in one process see the same keys and
  // ssh-keygen does not run again for each test.
  static const std::vector<Key> keys = [] {
    std::vector<Key> made;
    auto dir = TempDir::create().value();
    // Tests refer to these entries by index, so a new one belongs at the end, and the expected
    // counts of 7 and 11 below change with it.
    const std::vector<std::vector<std::string>> options = {{"-t", "ed25519"},
                                                           {"-t", "rsa"},
                                                           {"-t", "rsa", "-b", "1024"},
                                                           {"-t", "dsa"},
                                                           {"-t", "ecdsa", "-b", "256"},
                                                           {"-t", "ecdsa", "-b", "384"},
                                                           {"-t", "ecdsa", "-b", "521"}};
    for (size_t i = 0; i < options.size(); ++i) {
      const auto file = (dir.path() / std::to_string(i)).string();
      // -N gives the passphrase on the command line, so ssh-keygen does not stop to prompt for
      // one.
      std::vector<std::string> argv = {"ssh-keygen",         "-q", "-N", "", "-C",
                                       "op@host  two words", "-f", file};
      argv.insert(argv.end(), options[i].begin(), options[i].end());
      auto run = run_process({.argv = argv, .timeout = 60s});
      // This has to be EXPECT: a gtest ASSERT returns void, which does not compile in a lambda
      // that returns a vector.
      EXPECT_TRUE(run && run->status.success()) << join(argv, " ");
      auto line = read_file(file + ".pub").value_or("");
      auto words = split(trim(line), " ");
      // The comment that ssh-keygen appended is dropped here, so each test can add its own or
      // none.
      made.push_back({std::string(words[0]), std::string(words[1])});
    }
    return made;
  }();
  return keys;
}

// Encodes an SSH wire string: a four-byte big-endian length, then the bytes. wire("ssh:") is 00 00
// 00 04 followed by the four letters.
std::string wire(std::string_view bytes) {
  const auto n = static_cast<uint32_t>(bytes.size());
  std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return out + std::string(bytes);
}

/// The two security-key forms, which ssh-keygen makes only with a device: built from the plain
/// keys' fields.
Key security_key(const Key& plain, std::string_view type) {
  // A plain blob begins with its own type as a wire string. Cutting that off, 4 + 11 = 15 bytes
  // for ssh-ed25519, leaves the key fields, which then go between the new type name and the
  // application string "ssh:".
  auto blob = crypto::base64_decode(plain.data).value();
  const auto name = wire(plain.type);
  return {std::string(type),
          crypto::base64_encode(wire(type) + blob.substr(name.size()) + wire("ssh:"))};
}

// On failure this also checks that the error is an AuthorizedKeysError, so each refused value in
// the tests covers the error type as well as the text.
std::string verdict(std::string_view value) {
  auto count = validate(value);
  if (count) return fmt::format("{}", *count);
  EXPECT_TRUE(count.error().find<AuthorizedKeysError>());
  return count.error().message();
}

TEST(AuthorizedKeys, EveryKeyThatSshKeygenMakes) {
  const auto& keys = made();
  // Stops the test on a list of the wrong length, since keys[4] is read further down.
  ASSERT_EQ(keys.size(), 7u);
  std::string file = "# root's keys\n\n";
  for (const auto& key : keys) {
    EXPECT_EQ(verdict(key.line()), "1") << key.type;
    EXPECT_EQ(verdict(key.line() + " op@host  two words\n"), "1") << key.type;
    // Leading blanks before a key are allowed, and an indented # line is still a comment that adds
    // nothing to the count.
    file += "  " + key.line() + " a comment\n   # indented comment\n";
  }
  // Spaces, commas and escaped quotes inside a quoted option must not end it; otherwise the key
  // type would be looked for in the wrong place.
  file += "from=\"10.0.0.1,10.0.0.2\",command=\"echo \\\"hi there\\\"\",no-pty " + keys[0].line() +
          " with options\n";
  // A tab parts the options from the key just as a space does.
  file += "restrict\t" + keys[1].line() + "\n";
  file += security_key(keys[0], "sk-ssh-ed25519@openssh.com").line() + "\n";
  file += security_key(keys[4], "sk-ecdsa-sha2-nistp256@openssh.com").line() + "\n";
  // Seven generated keys, one with quoted options, one after restrict and two security keys make
  // 11. Blank and comment lines are not counted, and CRLF line ends must not change the result.
  EXPECT_EQ(verdict(file), "11");
  EXPECT_EQ(verdict(replace_all(file, "\n", "\r\n")), "11");
}

TEST(AuthorizedKeys, EachFaultNamesItsLine) {
  const auto& keys = made();
  const Key& ed = keys[0];
  const Key& rsa = keys[1];
  // Three bytes after a complete blob: the base64 still decodes, so the refusal has to come from
  // the check for leftover data.
  const auto trailing = crypto::base64_encode(crypto::base64_decode(ed.data).value() + "xyz");
  const auto long_token = rsa.data.substr(0, 40) + "...";
  const std::string invalid = "; a character is missing or extra";
  const std::string second =
      " key; two keys are on one line (a newline is missing). Put each "
      "key on its own line";

  // Quoted lines are cut at 40 characters: "ssh-rsa " takes 8, so 32 characters of data follow. A
  // blank value counts 0 keys, while one with only comments is refused. A type name in a comment
  // is harmless before an ordinary word ("ssh-rsa keys") but counts as a second key before
  // "AAAAx". A lone \r does not end a line: after a comment the next key is found as a second one,
  // and directly after the data it spoils the base64.
  const std::pair<std::string, std::string> cases[] = {
      {"", "0"},
      {" \n\t\n", "0"},
      {"# only a comment\n\n# another\n",
       "the value contains no key line; the agent does not write it, and it would lock every "
       "operator out. Reset the key to stop managing the file"},
      {"# c\n\nfrom=\"x " + ed.line(), "line 3 (from=\"x " + ed.line().substr(0, 32) +
                                           "...): an option has no closing double quote"},
      {"ssh-rsa", "line 1 (ssh-rsa): the key data is missing"},
      {"  ssh-rsa  \n", "line 1 (ssh-rsa): the key data is missing"},
      {ed.data, "line 1 (" + ed.data.substr(0, 40) + "...): the line has no key type and key data"},
      {"SSH-RSA " + rsa.data, "line 1 (SSH-RSA " + rsa.data.substr(0, 32) + "...): " + long_token +
                                  " is not a known key type"},
      {"ssh-rsa " + ed.data, "line 1 (ssh-rsa " + ed.data.substr(0, 32) +
                                 "...): the key data is not a valid ssh-rsa key (unknown "
                                 "algorithm)" +
                                 invalid},
      {"ssh-ed25519 " + ed.data.substr(1),
       "the key data is not a valid ssh-ed25519 key (Base64 "
       "encoding error: invalid Base64 length)" +
           invalid},
      {"ssh-ed25519 !" + ed.data.substr(1), "(Base64 encoding error: invalid Base64 encoding)"},
      {"ssh-ed25519 " + trailing, "(unexpected trailing data at end of message (3 bytes))"},
      {ed.line() + " " + rsa.line(), "the comment contains a second ssh-rsa" + second},
      {ed.line() + " me@host " + keys[6].line() + " c",
       "the comment contains a second ecdsa-sha2-nistp521" + second},
      {ed.line() + " uses ssh-rsa keys too\n", "1"},
      {ed.line() + " sk-ssh-ed25519@openssh.com AAAAx",
       "the comment contains a second sk-ssh-ed25519@openssh.com" + second},
      {ed.line() + " c\r" + rsa.line() + "\r", "the comment contains a second ssh-rsa" + second},
      {ed.line() + "\r" + rsa.line() + "\r", "(Base64 encoding error: invalid Base64"},
  };
  for (const auto& [value, expected] : cases) {
    const auto shown = verdict(value);
    // Counts and expectations that begin with "line " or "the value" must match in full. The rest
    // are fragments, searched for anywhere in the message.
    if (expected.starts_with("line ") || expected == "0" || expected == "1" ||
        expected.starts_with("the value"))
      EXPECT_EQ(shown, expected) << value;
    else
      EXPECT_TRUE(shown.contains(expected)) << shown;
  }
}

TEST(AuthorizedKeys, SplitToken) {
  using Split = std::pair<std::string_view, std::string_view>;
  // A run of spaces and tabs is one separator, and blanks inside the rest are kept. A no-break
  // space or a newline does not split.
  EXPECT_EQ(split_token("a \t b c"), Split("a", "b c"));
  EXPECT_EQ(split_token("abc"), Split("abc", ""));
  EXPECT_EQ(split_token("a\u00A0b\nc"), Split("a\u00A0b\nc", ""));
  EXPECT_EQ(split_token("a  "), Split("a", ""));
}

TEST(AuthorizedKeys, Excerpt) {
  EXPECT_EQ(excerpt(repeat("a", 40)), repeat("a", 40));
  EXPECT_EQ(excerpt(repeat("a", 41)), repeat("a", 40) + "...");
  // The limit counts characters, not bytes: "é" takes two bytes in UTF-8, so the 40 that are kept
  // occupy 80 bytes.
  EXPECT_EQ(excerpt(repeat("é", 41)), repeat("é", 40) + "...");
}

}  // namespace
}  // namespace corvel::store::config_content::authorized_keys
