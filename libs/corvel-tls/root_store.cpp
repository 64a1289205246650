/*
 * Files each root's undecoded DER under the bytes of its subject. RootStore::add runs subject_of,
 * which steps through the certificate's outer elements with take, and stores nothing when the
 * outline does not fit. with_subject then finds roots by comparing those bytes, without decoding a
 * certificate.
 */
#include "corvel-tls/root_store.hpp"

#include <optional>

#include "corvel-crypto/encoding.hpp"

namespace corvel::tls {
namespace {

enum class Tag : unsigned char {
  Integer = 0x02,
  BitString = 0x03,
  Sequence = 0x30,
  Version = 0xA0
};

struct Element {
  std::string_view whole;
  std::string_view content;
};

/// Takes the next DER element from `input` if it is complete and has this tag.
std::optional<Element> take(std::string_view& input, Tag tag) {
  constexpr size_t LONG_FORM = 0x80;
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(input[at]); };
  if (input.size() < 2 || Tag{byte(0)} != tag) return std::nullopt;

  size_t start = 2;
  size_t length = byte(1);
  // In the long form the low bits count the length bytes that follow. 30 82 01 0A has two of them,
  // which gives length 0x010A = 266 and start = 4. Zero digits would be the indefinite form, which
  // DER forbids, and the limit of three keeps lengths below 16 MiB.
  if (length >= LONG_FORM) {
    const size_t digits = length - LONG_FORM;
    if (digits == 0 || digits > 3 || input.size() < start + digits) return std::nullopt;
    for (length = 0; start < 2 + digits; ++start) length = length << 8 | byte(start);
  }
  if (input.size() - start < length) return std::nullopt;

  const Element element{input.substr(0, start + length), input.substr(start, length)};
  input.remove_prefix(start + length);
  return element;
}

/// Walks the outline of RFC 5280, section 4.1.
std::optional<std::string_view> subject_of(std::string_view der) {
  const auto certificate = take(der, Tag::Sequence);
  if (!certificate || !der.empty()) return std::nullopt;

  auto parts = certificate->content;
  const auto signed_part = take(parts, Tag::Sequence);
  const auto algorithm = take(parts, Tag::Sequence);
  const auto signature = take(parts, Tag::BitString);
  if (!signed_part || !algorithm || !signature) return std::nullopt;

  auto fields = signed_part->content;
  // The version is optional in the encoding. When it is absent, take leaves fields untouched and
  // the serial is read next.
  take(fields, Tag::Version);
  const auto serial = take(fields, Tag::Integer);
  const auto signed_algorithm = take(fields, Tag::Sequence);
  const auto issuer = take(fields, Tag::Sequence);
  const auto validity = take(fields, Tag::Sequence);
  const auto subject = take(fields, Tag::Sequence);
  const auto key = take(fields, Tag::Sequence);
  if (!serial || !signed_algorithm || !issuer || !validity || !subject || !key) return std::nullopt;
  // The header is included, because with_subject is asked with a complete encoded name.
  return subject->whole;
}

}  // namespace

bool RootStore::add(std::string der) {
  const auto subject = subject_of(der);
  if (!subject) return false;

  // subject is a view into der, so the name must be copied before der is moved.
  std::string name(*subject);
  by_subject_.emplace(std::move(name), std::move(der));
  return true;
}

AddCounts RootStore::add_pem(std::string_view pem) {
  AddCounts counts;
  for (auto& section : crypto::pem_decode(pem)) {
    if (!section || section->label != "CERTIFICATE") continue;
    ++(add(std::move(section->der)) ? counts.accepted : counts.refused);
  }
  return counts;
}

// The views point into the store's own strings and are valid only while it holds them.
std::vector<std::string_view> RootStore::with_subject(std::string_view name) const {
  std::vector<std::string_view> found;
  for (auto [at, end] = by_subject_.equal_range(name); at != end; ++at) found.push_back(at->second);
  return found;
}

}  // namespace corvel::tls
