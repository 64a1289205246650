// Who an object-storage service is. Its certificate says so in exactly one URI name of the form
// "urn:dorva:<role>:<uuid>". Every failure carries an `IdentityError`.
//
// Nothing here verifies a certificate: pass those that a TLS handshake has accepted.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::dorva {

enum class IdentityError {
  Certificate,
  MissingSan,
  DuplicateSan,
  MalformedSan,
  RoleMismatch,
  NameMismatch,
};

enum class ServiceRole { StorageDaemon, Gateway, Master, Chunkd, BlockEngine };
CORVEL_DESCRIBED_ENUM(ServiceRole);

struct ServiceIdentity {
  ServiceRole role;
  Uuid id;

  std::string uri() const;
  std::string to_string() const { return uri(); }

  bool operator==(const ServiceIdentity&) const = default;
};

/// Accepts only the spelling that `uri` writes, so that one service has one name.
Result<ServiceIdentity> identity_from_der(std::string_view der);

/// The identity of the first certificate in the file.
Result<ServiceIdentity> identity_from_pem_file(const Path& path);

/// The peer's identity, if it is the expected one.
Result<ServiceIdentity> expect_identity(std::string_view peer_der, const ServiceIdentity& expected);

}  // namespace corvel::dorva
