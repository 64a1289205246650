// Three small pieces of the installer's state, each a file in its state directory: the TLS
// certificate it serves (made once, then reused), the server UUID it assigned to a machine whose
// firmware has none, and the callback URL of an unattended install.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-record/described.hpp"

namespace corvel::setupd {

struct TlsMaterial {
  std::string cert_pem;
  std::string key_pem;
  /// SHA-256 of the certificate's DER form, 32 upper-case hexadecimal pairs joined by ":".
  std::string fingerprint;
};

/// The certificate kept in the state directory, whatever names it holds; or, when any of its
/// three files cannot be read, a new one for these names, stored before it is returned.
Result<TlsMaterial> load_or_create_tls(const Path& state_dir,
                                       const std::vector<std::string>& names);

/// A new self-signed P-256 certificate, valid from 1975 to 4096, naming `names` in order.
Result<TlsMaterial> self_signed(const std::vector<std::string>& names);

/// Whether the text is a UUID in one of its usual forms, and neither nil nor all ones.
bool is_usable_uuid(std::string_view text);

/// Gives facts whose identity has no usable server UUID the one kept in the state directory,
/// assigning and keeping a new one when there is none. Returns the UUID it gave, or none when the
/// facts had their own.
Result<std::optional<std::string>> assign_server_uuid_if_needed(config::Facts& facts,
                                                                const Path& state_dir);

/// The server UUID kept in the state directory, as it is stored.
std::optional<std::string> assigned_server_uuid(const Path& state_dir);

/// How an install ended, for the callback URL of an unattended one: compact JSON with all six
/// keys, an absent value as null.
struct InstallReport {
  /// "complete" or "failed".
  std::string state;
  std::optional<std::string> answers_fingerprint;
  std::optional<std::string> server_uuid;
  std::optional<std::string> console_url;
  bool insecure_issuer = false;
  /// The newest line of the event log; empty when there is none.
  std::string message;
  CORVEL_DESCRIBED;
};

std::string report_json(const InstallReport& report);

Result<> remember_callback(const Path& state_dir, std::string_view url);
std::optional<std::string> remembered_callback(const Path& state_dir);

}  // namespace corvel::setupd
