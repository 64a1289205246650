// The secret of an OAuth client. The identity service keeps only its hash, so it is made here and
// put where the operator can reach it: into a file before it is sent, or on the terminal after.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-cli-core/output.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::sso {

Secret generate_secret();

/// 43 to 71 characters of base64url, followed by any line endings.
std::optional<Secret> parse_secret(std::string_view text);

Result<Secret> read_secret_file(const Path& path);

/// Generates a secret, and gives it once it is safe in a new file.
Result<Secret> generate_secret_file(const Path& path);

/// Where a confidential client's secret comes from, and where it goes.
struct SecretArgs {
  std::optional<Path> secret_file;
  std::optional<Path> secret_from;
  bool show_secret = false;

  void declare(Args& a);

  bool any() const { return file() || show_secret; }

  /// The file that holds the secret once it is obtained.
  const std::optional<Path>& file() const { return secret_from ? secret_from : secret_file; }

  /// Reads or writes that file, so it belongs after the operator's confirmation.
  Result<Secret> obtain(const OutputArgs& output) const;

  /// Prints the secret that the client holds now, or where `whose` is: "the new secret".
  void hand_over(const Secret& secret, std::string_view whose) const;
};

}  // namespace corveladm::commands::sso
