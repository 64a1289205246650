#include "corvel-setupd/service/storage/root_password.hpp"

#include <array>

#include <fcntl.h>
#include <sys/stat.h>

#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::setupd::storage {
namespace {

constexpr std::string_view CRYPT_ALPHABET =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t ROUNDS = 5000;
constexpr size_t MAX_SALT = 16;

std::string sha512(std::string_view data) {
  return crypto::digest(crypto::Algorithm::Sha512, data);
}

/// `digest` repeated and cut to `length` bytes.
std::string stretched(std::string_view digest, size_t length) {
  std::string out;
  while (out.size() + digest.size() <= length) out += digest;
  out += digest.substr(0, length - out.size());
  return out;
}

void append_base64(std::string& out, uint8_t b2, uint8_t b1, uint8_t b0, int count) {
  uint32_t word = uint32_t{b2} << 16 | uint32_t{b1} << 8 | b0;
  for (int i = 0; i < count; ++i, word >>= 6) out += CRYPT_ALPHABET[word & 0x3f];
}

std::string fresh_salt() {
  const std::string bytes = random_bytes(12);
  std::string salt;
  for (size_t i = 0; i < bytes.size(); i += 3)
    append_base64(salt, bytes[i], bytes[i + 1], bytes[i + 2], 4);
  return salt;
}

}  // namespace

std::string sha512_crypt(std::string_view password, std::string_view salt) {
  salt = salt.substr(0, MAX_SALT);
  const std::string alternate = sha512(fmt::format("{}{}{}", password, salt, password));

  std::string a = fmt::format("{}{}", password, salt);
  a += stretched(alternate, password.size());
  for (size_t length = password.size(); length > 0; length >>= 1)
    a += (length & 1) ? std::string_view(alternate) : password;
  std::string digest = sha512(a);

  const std::string p_bytes = stretched(sha512(repeat(password, password.size())), password.size());
  const std::string s_bytes =
      stretched(sha512(repeat(salt, 16 + static_cast<uint8_t>(digest[0]))), salt.size());

  for (size_t round = 0; round < ROUNDS; ++round) {
    crypto::Hasher hasher(crypto::Algorithm::Sha512);
    hasher.update(round & 1 ? std::string_view(p_bytes) : std::string_view(digest));
    if (round % 3) hasher.update(s_bytes);
    if (round % 7) hasher.update(p_bytes);
    hasher.update(round & 1 ? std::string_view(digest) : std::string_view(p_bytes));
    digest = hasher.finish();
  }

  static constexpr std::array<std::array<int, 3>, 21> ORDER = {{
      {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},
      {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32},
      {12, 33, 54}, {34, 55, 13}, {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38},
      {18, 39, 60}, {40, 61, 19}, {62, 20, 41},
  }};
  const auto byte = [&](int i) { return static_cast<uint8_t>(digest[i]); };
  std::string out = fmt::format("$6${}$", salt);
  for (const auto& [b2, b1, b0] : ORDER) append_base64(out, byte(b2), byte(b1), byte(b0), 4);
  append_base64(out, 0, 0, byte(63), 2);
  return out;
}

Result<std::string> shadow_hash(const RootPassword& password) {
  if (const auto* hashed = std::get_if<RootPassword::Hashed>(&password.form)) return hashed->hash;
  const auto& plain = std::get<RootPassword::Plain>(password.form);
  return sha512_crypt(plain.password.expose(), fresh_salt());
}

Result<std::string> with_root_hash(std::string_view shadow, std::string_view hash) {
  std::string out;
  bool rewritten = false;
  for (std::string_view line : lines(shadow)) {
    if (const auto rest = strip_prefix(line, "root:")) {
      const size_t second = rest->find(':');
      const std::string_view after =
          second == std::string_view::npos ? "" : rest->substr(second + 1);
      out += fmt::format("root:{}:{}\n", hash, after);
      rewritten = true;
    } else {
      out += fmt::format("{}\n", line);
    }
  }
  if (!rewritten) return fail("the shadow file has no root entry");
  return out;
}

Result<> write_private(const Path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return last_os_error().context(fmt::format("create {}", path));
  const Descriptor file(fd);
  return write_all(file.get(), bytes).context("write {}", path);
}

Result<> set_mode(const Path& path, unsigned mode) {
  if (::chmod(path.c_str(), mode) != 0)
    return last_os_error().context(fmt::format("chmod {}", path));
  return {};
}

Result<std::string> path_str(const Path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) return fail("{} is not UTF-8", from_utf8_lossy(text));
  return text;
}

}  // namespace corvel::setupd::storage
