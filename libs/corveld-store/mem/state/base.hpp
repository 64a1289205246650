// The stored state of the base area's leaf records. Each field belongs to the operations that read
// or write it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "corveld-store/base/control_plane_policy.hpp"
#include "corveld-store/base/dns_provider.hpp"
#include "corveld-store/base/key_records.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct BaseArea {
  BaseArea() = default;
  explicit BaseArea(MapSeeds& seeds)
      : system_key(seeds.map<decltype(system_key)>()),
        acme_account(seeds.map<decltype(acme_account)>()) {}

  // Keys and policies of the control plane: secrets by name, each held as its writer's bytes;
  // the channel signing key and the policy, each one slot; the ACME accounts by directory URL;
  // the DNS-01 provider credentials by reference, in byte order.
  HashMap<SystemKey, std::string> system_key;
  std::optional<ChannelSigningKeyRecord> channel_signing_key;
  std::optional<ControlPlanePolicy> control_plane_policy;
  HashMap<std::string, AcmeAccountRecord> acme_account;
  std::map<std::string, DnsProviderCredential, std::less<>> dns_provider_credentials;

  bool operator==(const BaseArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
