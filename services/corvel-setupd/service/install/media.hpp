// The two documents that the install media may hand the service: the answers to review, and the
// unattended file that approves them without a browser.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-record/described.hpp"
#include "corvel-setupd/api/documents.hpp"

namespace corvel::setupd::media {

/// `corvel/unattended.json`. Unknown keys are refused; an array gives the members in this order.
struct Unattended {
  /// As read; compared without the white space around it.
  std::string answers_fingerprint;
  std::string root_password_hash;
  std::optional<std::string> callback_url;
  bool accept_insecure_issuer = false;
  bool adopt_existing_pool = false;
  CORVEL_DESCRIBED;
};

/// `skipped_keys`, when given, gets a warning for each key that no record names.
Result<config::Answers> load_answers(const Path& path,
                                     std::vector<config::Finding>* skipped_keys = nullptr);

/// Read, then checked: the callback URL first, then the form of the root password hash.
Result<Unattended> load_unattended(const Path& path);

/// Nothing when the file approves this plan, else why not.
std::optional<std::string> approves(const Unattended& file, const api::PlanResponse& reply);

}  // namespace corvel::setupd::media

namespace corvel::setupd::storage {

/// The form of a crypt hash and no more: "$", at least three "$" in all, no ":" and no white
/// space. Any scheme, salt and length pass.
bool is_crypt_hash(std::string_view text);

}  // namespace corvel::setupd::storage
