/*
 * Hashes the canonical bytes of a document, so two documents that differ only in what
 * canonicalizing removes get the same hash and the same words. The words keep far less of the
 * digest than the hexadecimal form does.
 */
#include "corvel-config-core/canonical/fingerprint.hpp"

#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/canonical/wordlist.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::config {

std::string answers_hash(const Answers& answers) {
  return crypto::sha256_hex(canonicalize_answers(answers));
}

std::string facts_hash(const Facts& facts) {
  return crypto::sha256_hex(canonicalize_document(facts));
}

std::string plan_hash(const Plan& plan) {
  return crypto::sha256_hex(canonicalize_plan(plan));
}

std::string fingerprint_words(std::string_view bytes) {
  std::string digest = crypto::sha256(bytes);
  // Without the cast a byte above 127 could come out negative where `char` is signed, and spoil
  // the index.
  auto byte = [&](size_t at) -> unsigned { return static_cast<unsigned char>(digest[at]); };
  // Bytes 0xFF 0xFF give 65535, and 65535 % 1296 = 735. A seventh byte of 207 ends the text in
  // `07`.
  auto word = [&](size_t at) { return WORDS[(byte(at) * 256 + byte(at + 1)) % WORD_COUNT]; };
  return fmt::format("{}-{}-{}-{:02}", word(0), word(2), word(4), byte(6) % 100);
}

std::string answers_fingerprint(const Answers& answers) {
  return fingerprint_words(canonicalize_answers(answers));
}

std::string plan_fingerprint(const Plan& plan) {
  return fingerprint_words(canonicalize_plan(plan));
}

}  // namespace corvel::config
