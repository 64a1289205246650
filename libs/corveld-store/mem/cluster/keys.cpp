// The values the control plane keeps under fixed names: its secrets as raw bytes, the channel
// signing key (created once), the control-plane policy, the DNS-01 provider credentials by
// reference, and the one console secret rollout. None is examined: the store keeps what it is
// given and answers copies.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/cluster/cluster.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/base.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {

// Keeps single values and small keyed sets in the base and control areas of the state and hands
// out copies of them. The slots differ in how they treat a second write: system keys and the
// policy are overwritten, the channel signing key keeps its first value, a provider credential is
// replaced but keeps its creation time, and the console rollout refuses a different id. Each test
// of what is already there runs in the same change as the write that depends on it.
Result<std::optional<std::string>> MemCluster::get_system_key(SystemKey key) {
  return frame_.look(reads("get_system_key"),
                     [&](const Inner& inner) -> Result<std::optional<std::string>> {
                       return copy_if_stored(inner.base->system_key, key);
                     });
}

Result<> MemCluster::put_system_key(SystemKey key, std::string value) {
  return frame_.change(writes("put_system_key"), [&](Inner& inner) -> Result<> {
    // The earlier value under this key is lost; no history is kept.
    inner.base->system_key.insert_or_assign(key, std::move(value));
    return {};
  });
}

Result<std::optional<ChannelSigningKeyRecord>> MemCluster::get_channel_signing_key() {
  return frame_.look(reads("get_channel_signing_key"),
                     [](const Inner& inner) -> Result<std::optional<ChannelSigningKeyRecord>> {
                       // Empty until the first init; reading does not create a key.
                       return inner.base->channel_signing_key;
                     });
}

Result<ChannelSigningKeyRecord> MemCluster::init_channel_signing_key(
    ChannelSigningKeyRecord record) {
  return frame_.change(writes("init_channel_signing_key"),
                       [&](Inner& inner) -> Result<ChannelSigningKeyRecord> {
                         auto& stored_key = inner.base->channel_signing_key;
                         // Only an empty slot is filled. If callers X and then Y both bring a
                         // record, both get X's back, so every caller ends up with the same key
                         // whoever came first.
                         if (!stored_key) stored_key = std::move(record);
                         return *stored_key;
                       });
}

Result<std::optional<ControlPlanePolicy>> MemCluster::get_control_plane_policy() {
  return frame_.look(reads("get_control_plane_policy"),
                     [](const Inner& inner) -> Result<std::optional<ControlPlanePolicy>> {
                       // Empty until a bootstrap, an approval or a direct set has written a
                       // policy.
                       return inner.base->control_plane_policy;
                     });
}

Result<> MemCluster::set_control_plane_policy(ControlPlanePolicy policy) {
  return frame_.change(writes("set_control_plane_policy"), [&](Inner& inner) -> Result<> {
    // Writes the same slot as the cluster intent's bootstrap and approval, so whichever of them
    // runs last decides. The policy is replaced whole and its updated_at is taken as given.
    inner.base->control_plane_policy = policy;
    return {};
  });
}

Result<DnsProviderCredentialMetadata> MemCluster::put_dns_provider_credential(
    std::string reference, DnsProviderKind provider, DnsProviderSecret api_key) {
  // Filled by the check below and read by the change after it; both capture it by reference.
  Time now;
  // Holds what can be decided from the arguments alone, so a bad request is refused without
  // touching the stored credentials.
  auto check = [&]() -> Result<> {
    // The validator has its own error type, which is turned into a store error so that callers see
    // one kind.
    if (auto valid = validate_dns_provider_credential_ref(reference); !valid) {
      return as_store_error(valid.error());
    }
    // Unknown is a value of the enum, so the type alone does not keep it out.
    if (provider == DnsProviderKind::Unknown) {
      return conflict("unknown DNS provider cannot own a credential");
    }
    // Read once, before the lock.
    now = frame_.now();
    return {};
  };
  return frame_.change(writes("put_dns_provider_credential"), check,
                       [&](Inner& inner) -> Result<DnsProviderCredentialMetadata> {
                         auto& credentials = inner.base->dns_provider_credentials;
                         // Looked up before the write, since the replacement below would take the
                         // old creation time with it.
                         const auto found = credentials.find(reference);
                         // A replacement keeps its first creation time: put at 100 and again at
                         // 250, the credential reads created 100, updated 250. Provider and key
                         // are the new ones.
                         const Time created_at =
                             found == credentials.end() ? now : found->second.created_at;
                         // The reference is copied into the record here because it is needed once
                         // more as the map key.
                         DnsProviderCredential credential{.reference = reference,
                                                          .provider = provider,
                                                          .api_key = std::move(api_key),
                                                          .created_at = created_at,
                                                          .updated_at = now};
                         // Taken before the credential is moved into the map, and answered in
                         // place of the full record with its key.
                         DnsProviderCredentialMetadata metadata = credential.metadata();
                         credentials.insert_or_assign(std::move(reference), std::move(credential));
                         return metadata;
                       });
}

Result<std::vector<DnsProviderCredentialMetadata>> MemCluster::list_dns_provider_credentials() {
  return frame_.look(
      reads("list_dns_provider_credentials"),
      [](const Inner& inner) -> Result<std::vector<DnsProviderCredentialMetadata>> {
        std::vector<DnsProviderCredentialMetadata> all;
        for (const auto& [reference, credential] : inner.base->dns_provider_credentials) {
          // Lists metadata only; the record with its key is answered by
          // resolve_dns_provider_credential.
          all.push_back(credential.metadata());
        }
        return all;
      });
}

Result<DnsProviderCredential> MemCluster::resolve_dns_provider_credential(
    std::string_view reference) {
  return frame_.look(reads("resolve_dns_provider_credential"),
                     [&](const Inner& inner) -> Result<DnsProviderCredential> {
                       // An unknown reference is a not-found error here, unlike the optional
                       // answers of the other lookups. The record is copied out while the look
                       // still holds the state.
                       return *TRY(stored(inner.base->dns_provider_credentials, reference));
                     });
}

Result<std::optional<ConsoleSecretRollout>> MemCluster::get_console_secret_rollout() {
  return frame_.look(reads("get_console_secret_rollout"),
                     [](const Inner& inner) -> Result<std::optional<ConsoleSecretRollout>> {
                       return inner.control->console_secret_rollout;
                     });
}

Result<> MemCluster::create_console_secret_rollout(ConsoleSecretRollout rollout) {
  return frame_.change(writes("create_console_secret_rollout"), [&](Inner& inner) -> Result<> {
    auto& recorded = inner.control->console_secret_rollout;
    // There is a single slot, so a new rollout needs the earlier one deleted first.
    if (!recorded) {
      recorded = std::move(rollout);
      return {};
    }
    // A repeat with the recorded id succeeds without writing, which lets a caller retry. The other
    // fields are not compared: if they differ, the first record stands.
    if (recorded->id == rollout.id) return {};
    return conflict("a console secret rollout is already recorded");
  });
}

Result<> MemCluster::delete_console_secret_rollout(const Uuid& id) {
  return frame_.change(writes("delete_console_secret_rollout"), [&](Inner& inner) -> Result<> {
    auto& recorded = inner.control->console_secret_rollout;
    // The id guards against a late delete: if rollout A is gone and B is recorded, deleting A
    // again leaves B alone. Either way the call succeeds.
    if (recorded && recorded->id == id) recorded.reset();
    return {};
  });
}

}  // namespace corvel::store::mem
