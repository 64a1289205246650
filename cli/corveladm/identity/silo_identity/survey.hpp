// What a silo's sign-in holds now: its realm, the control plane's trust in that realm, its portal,
// CLI and registrar clients, and the secret files kept for it on this host. Surveying only reads.
#pragma once

#include "corveladm/identity/silo_identity/backend.hpp"
#include "corveladm/identity/silo_identity/secret_dir.hpp"

namespace corveladm::commands::sso {

inline constexpr std::string_view TENANT_CLI_ID = "corvel";

/// Clients are found by their ids, never by their kind alone.
struct ClientIds {
  std::string portal_client_id;
  std::string registrar_client_id;

  void declare(Args& a);
};

struct Trust {
  struct Bound {};
  struct Unbound {};

  /// In an issuer that the realm had before.
  struct Retired {
    std::string issuer_url;
    CORVEL_DESCRIBED;
  };

  /// In an issuer that never was the realm's.
  struct Elsewhere {
    std::string issuer_url;
    CORVEL_DESCRIBED;
  };

  CORVEL_ONE_OF(Trust, Bound, Unbound, Retired, Elsewhere);
};

/// What the realm holds for one of the three clients.
struct ClientFinding {
  enum class State {
    Present,
    Missing,
    Drift,      ///< The id belongs to a client of another kind.
    Ambiguous,  ///< No client has the id, but some are of the kind.
  };

  std::string_view label;  ///< "portal"
  std::string_view flag;   ///< The option that names the id, if there is one.
  std::string expected;

  State state = State::Missing;
  std::optional<ClientView> client;     ///< The one that has the id.
  std::vector<std::string> candidates;  ///< The ids of those that make it ambiguous.

  bool is_present() const { return state == State::Present; }
};

/// A registered client whose secret file is not in the directory.
struct NotHeld {
  std::string client_id;
  std::string file;
  CORVEL_DESCRIBED;
};

struct Survey {
  admin::Silo silo;
  std::optional<RealmView> realm;
  Trust trust;
  std::optional<Uuid> issuer_taken_by;
  ClientFinding portal, cli, registrar;
  std::vector<ClientView> others;

  SecretDir secret_dir;
  Files files;

  bool complete() const;
  std::vector<NotHeld> not_held() const;
  std::string note(const NotHeld& missing) const;
};

Result<Survey> survey(Backend& backend, const Ref& silo, const ClientIds& ids,
                      const std::optional<Path>& secret_dir);

/// Equal but for trailing slashes.
bool same_issuer(std::string_view a, std::string_view b);

std::optional<std::string> issuer_trusted_for(const Bindings& bindings, Uuid silo);

/// Another silo than `silo` for which the realm's issuer is trusted.
std::optional<Uuid> issuer_taken_by(const Bindings& bindings, const RealmView& realm, Uuid silo);

}  // namespace corveladm::commands::sso
