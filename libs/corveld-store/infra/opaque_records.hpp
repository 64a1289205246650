// Records that the store holds whole but reads only in part: a certificate renewal grant and an
// infra zone's certificate seed by their id, and the image object store by its five settings.
// Every other member is kept as it came, so that a row written by a fuller writer reads and
// writes back unchanged.
#pragma once

#include <map>
#include <string>

#include "corvel-base/secret.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {

struct CertRenewalGrant {
  Uuid id;
  std::map<std::string, record::Value> rest;
  CORVEL_DESCRIBED;
};

struct InfraZoneCertsSeed {
  Uuid id;
  std::map<std::string, record::Value> rest;
  CORVEL_DESCRIBED;
};

/// Where the image pipeline writes built image content, and the identity that signs for it.
struct ImageObjectStore {
  std::string access_key_id;
  std::string bucket;
  std::string endpoint;
  std::string region;
  Secret secret_access_key;
  std::map<std::string, record::Value> rest;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
