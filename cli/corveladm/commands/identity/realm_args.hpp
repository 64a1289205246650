// Which realm a command addresses. Operators know silos rather than realm ids, so a silo stands for
// the realm that the control plane trusts for it.
#pragma once

#include "corveladm/context.hpp"
#include "corveladm/identity/directory.hpp"

namespace corveladm::commands::sso {

/// The identity service, and the realm in it that the command is about.
struct Realm {
  Directory directory;
  Uuid id;
};

/// Without either flag, the System realm.
struct RealmArgs {
  std::optional<Uuid> silo;
  std::optional<Uuid> realm;

  void declare(Args& a);

  /// Connects for `purpose`, and settles the realm.
  Result<Realm> open(Context& ctx, std::string_view purpose) const;
};

/// Clients are written in silo realms only, so one has to be named.
struct SiloRealmArgs : RealmArgs {
  void declare(Args& a);
};

}  // namespace corveladm::commands::sso
