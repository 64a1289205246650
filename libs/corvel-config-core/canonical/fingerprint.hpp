// What identifies a document: the SHA-256 of its canonical bytes, in hexadecimal for programs and
// as a few words for people ("stole-lift-doll-07").
#pragma once

#include <string>
#include <string_view>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::config {

std::string answers_hash(const Answers& answers);
std::string facts_hash(const Facts& facts);

/// What an approval binds. A plan holds the two hashes above, so this covers its inputs too.
std::string plan_hash(const Plan& plan);

/// Three words and a two-digit number, from the first seven bytes of the digest of `bytes`.
std::string fingerprint_words(std::string_view bytes);

std::string answers_fingerprint(const Answers& answers);
std::string plan_fingerprint(const Plan& plan);

}  // namespace corvel::config
