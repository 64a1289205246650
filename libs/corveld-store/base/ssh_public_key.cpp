/*
 * Checks that a line holds a well-formed SSH public key of a listed type. The line splits into a
 * type name and Base64 data; the decoded bytes go into a Blob, a cursor that each read moves
 * forward. The fields must therefore be read in wire order: the name, the fields of that type,
 * then end().
 */
#include "corveld-store/base/ssh_public_key.hpp"

#include <algorithm>
#include <cstdint>

#include "corvel-base/text.hpp"
#include "corvel-crypto/ec_point.hpp"
#include "corvel-crypto/encoding.hpp"

namespace corvel::store {

namespace {

constexpr size_t ED25519_BYTES = 32, RSA_MIN_BITS = 1024;

/// The wire form of RFC 4251: big-endian lengths before strings and multiple-precision integers.
class Blob {
 public:
  // Keeps a view, so the decoded bytes must outlive the Blob and the strings read from it.
  explicit Blob(std::string_view bytes) : rest_(bytes) {}

  Result<std::string_view> string(std::string_view what) {
    if (rest_.size() < 4) return fail("the {} is cut short", what);
    const auto* b = reinterpret_cast<const unsigned char*>(rest_.data());
    // The bytes 00 00 00 0b give 11, the length of "ssh-ed25519". They are read as unsigned so
    // that a byte from 0x80 up is not sign-extended.
    const uint32_t length =
        uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    // Subtracting is safe from wrapping because at least 4 bytes are there.
    if (rest_.size() - 4 < length) return fail("the length of the {} exceeds the key", what);
    auto value = rest_.substr(4, length);
    rest_.remove_prefix(4 + length);
    return value;
  }

  /// A positive integer; gives its size in bits.
  Result<size_t> mpint(std::string_view what) {
    auto bytes = TRY(string(what));
    // The top bit is the sign, so a positive number that has it set carries a leading zero byte,
    // which is trimmed next. 01 00 01 then gives 2 * 8 + (8 - 7) = 17 bits.
    if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0)
      return fail("the {} is negative", what);
    bytes = trim_start(bytes, '\0');
    if (bytes.empty()) return fail("the {} is zero", what);
    const auto top = static_cast<unsigned char>(bytes[0]);
    return (bytes.size() - 1) * 8 + (8 - std::countl_zero(top));
  }

  Result<> expect(std::string_view what, std::string_view value) {
    if (TRY(string(what)) != value) return fail("the {} is not {}", what, value);
    return {};
  }

  Result<> end() const {
    if (!rest_.empty())
      return fail("unexpected trailing data at end of message ({} bytes)", rest_.size());
    return {};
  }

 private:
  std::string_view rest_;
};

Result<> ecdsa(Blob& blob, std::string_view curve_name, crypto::NistCurve curve) {
  TRY(blob.expect("curve name", curve_name));
  return crypto::check_ec_point(curve, TRY(blob.string("curve point")));
}

Result<> ed25519(Blob& blob) {
  if (TRY(blob.string("public key")).size() != ED25519_BYTES)
    return fail("an ed25519 public key has {} bytes", ED25519_BYTES);
  return {};
}

Result<> fields(std::string_view type, Blob& blob) {
  using crypto::NistCurve;
  if (type == "ssh-ed25519") return ed25519(blob);
  if (type == "ssh-rsa") {
    TRY(blob.mpint("exponent"));
    if (TRY(blob.mpint("modulus")) < RSA_MIN_BITS)
      return fail("the modulus is shorter than {} bits", RSA_MIN_BITS);
    return {};
  }
  if (type == "ssh-dss") {
    for (auto part : {"prime p", "prime q", "generator g", "public value y"}) TRY(blob.mpint(part));
    return {};
  }
  if (type == "ecdsa-sha2-nistp256") return ecdsa(blob, "nistp256", NistCurve::P256);
  if (type == "ecdsa-sha2-nistp384") return ecdsa(blob, "nistp384", NistCurve::P384);
  if (type == "ecdsa-sha2-nistp521") return ecdsa(blob, "nistp521", NistCurve::P521);
  // The two sk types do not return here, because the application string follows their key.
  if (type == "sk-ssh-ed25519@openssh.com") TRY(ed25519(blob));
  if (type == "sk-ecdsa-sha2-nistp256@openssh.com") TRY(ecdsa(blob, "nistp256", NistCurve::P256));
  TRY(blob.string("application"));
  return {};
}

}  // namespace

bool is_ssh_key_type(std::string_view text) {
  return std::ranges::find(SSH_KEY_TYPES, text) != std::end(SSH_KEY_TYPES);
}

Result<> read_ssh_public_key(std::string_view line) {
  const auto halves = split_once(line, " ");
  if (!halves || !is_ssh_key_type(halves->first)) return fail("unknown algorithm");
  const auto [type, data] = *halves;

  // Everything after the split is decoded, so a trailing comment would count as Base64 data.
  auto bytes = crypto::base64_decode(data);
  if (!bytes) {
    return fail("Base64 encoding error: {}",
                data.size() % 4 != 0 ? "invalid Base64 length" : "invalid Base64 encoding");
  }
  Blob blob(*bytes);
  auto name = blob.string("algorithm name");
  // The type is named twice, in the text and in the blob, and both must agree before it selects
  // the fields.
  if (!name || *name != type) return fail("unknown algorithm");
  TRY(fields(type, blob));
  return blob.end();
}

}  // namespace corvel::store
