// One text for each e-mail address, so that other letter case or surrounding blanks do not make
// another person. The rules are narrower than the mail grammar: ASCII only, no quoted local parts
// and no address literals.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::email {

/// Any text, trimmed and with its ASCII letters lowered. Dots and "+" tags stay.
std::string canonical_form(std::string_view text);

/// The SHA-256 digest of the canonical form, in lower-case hexadecimal.
std::string canonical_fingerprint(std::string_view text);

/// The cause of every refusal. It does not say which rule the text broke.
struct EmailError {
  std::string message() const { return "not a usable email address"; }
};

/// A usable address in its canonical form. It travels as a string, which is parsed when read, and
/// its debug form shows only the domain.
class CanonicalEmail {
 public:
  static Result<CanonicalEmail> parse(std::string_view text);

  const std::string& to_string() const { return text_; }
  /// "CanonicalEmail(***@example.com)".
  std::string masked() const;

  std::string_view domain() const;
  std::string fingerprint_sha256() const { return canonical_fingerprint(text_); }

  CORVEL_DESCRIBED;

 private:
  std::string text_;
};

}  // namespace corvel::email
