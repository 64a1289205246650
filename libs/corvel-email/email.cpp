/*
 * Turns free text into one comparable form of an e-mail address and refuses what breaks the
 * address rules. Parsing trims and lowers the text first and then checks the result, so the limits
 * apply to the stored form. The fingerprint hashes that same form, but canonical_fingerprint does
 * no address check of its own.
 */
#include "corvel-email/email.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"

namespace corvel::email {
namespace {

constexpr size_t MAX_ADDRESS_BYTES = 254;
constexpr size_t MAX_LOCAL_PART_BYTES = 64;

/// What stands between the dots of a local part.
bool is_atom(std::string_view text) {
  return !text.empty() && all_bytes(text, [](char c) {
    return is_alnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").contains(c);
  });
}

bool is_label(std::string_view text) {
  if (text.empty() || text.starts_with('-') || text.ends_with('-')) return false;
  return all_bytes(text, [](char c) { return is_alnum(c) || c == '-'; });
}

bool is_usable(std::string_view address) {
  // Splits at the last "@". An earlier one stays in the local part, where is_atom refuses it.
  const auto halves = rsplit_once(address, "@");
  if (!halves || address.size() > MAX_ADDRESS_BYTES) return false;

  const auto [local_part, domain] = *halves;
  // Two dots in a row, or one at either end, give an empty piece, which both checks refuse.
  return local_part.size() <= MAX_LOCAL_PART_BYTES &&
         std::ranges::all_of(split(local_part, "."), is_atom) &&
         std::ranges::all_of(split(domain, "."), is_label);
}

}  // namespace

std::string canonical_form(std::string_view text) {
  return ascii_lower(trim(text));
}

std::string canonical_fingerprint(std::string_view text) {
  return crypto::sha256_hex(canonical_form(text));
}

Result<CanonicalEmail> CanonicalEmail::parse(std::string_view text) {
  CanonicalEmail address;
  address.text_ = canonical_form(text);
  if (!is_usable(address.text_)) return Error::of(EmailError{});
  return address;
}

std::string CanonicalEmail::masked() const {
  return fmt::format("CanonicalEmail(***@{})", domain());
}

std::string_view CanonicalEmail::domain() const {
  // Text without an "@" gives an empty domain. The view points into text_, so it must not outlive
  // this object.
  return rsplit_once(text_, "@").value_or(Halves{}).second;
}

CORVEL_TEXT(CanonicalEmail, "a string", CanonicalEmail::parse, &CanonicalEmail::to_string,
            debug_from<CanonicalEmail, &CanonicalEmail::masked>);

}  // namespace corvel::email
