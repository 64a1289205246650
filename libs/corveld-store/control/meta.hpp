// Instance metadata: entries stored at four scopes (silo, tenant, project, instance), the rules of
// their keys and values, and the realized view of one instance, in which the most specific scope
// wins and the control plane's computed keys stand beside the stored ones.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/managed_identity.hpp"

namespace corvel::store {

struct Instance;
struct Nic;
struct Vpc;
struct Image;

inline constexpr size_t MAX_META_KEY_BYTES = 256;
inline constexpr size_t MAX_META_KEY_SEGMENTS = 8;
inline constexpr size_t MAX_META_VALUE_BYTES = 65536;
inline constexpr uint64_t MIN_IMDS_HOP_LIMIT = 1;
inline constexpr uint64_t MAX_IMDS_HOP_LIMIT = 64;

/// Where a leaf of a realized view came from: a scope's stored entry, or `System` for a key the
/// control plane computes.
enum class MetaProvenance { Silo, Tenant, Project, Instance, System };
CORVEL_DESCRIBED_ENUM(MetaProvenance);

MetaProvenance provenance_of(MetaScope scope);

/// One entry at one scope; its key is where it is stored, not a member.
struct MetaValue {
  record::Value value;
  bool guest_visible = false;
  bool guest_writable = false;
  std::string updated_by;
  Time updated_at;
  CORVEL_DESCRIBED;

  /// A new entry written now by `updated_by`, visible to the guest by the scope's default rule
  /// and not writable by it.
  static MetaValue make(MetaScope scope, std::string_view key, record::Value value,
                        std::string updated_by);
};

/// Why a metadata key or entry is refused.
struct MetaError {
  enum class Kind {
    EmptyKey,
    KeyTooLong,
    TooManySegments,
    EmptySegment,
    IllegalChar,
    BadFirstChar,
    UnknownNamespace,
    InstanceOnlyNamespace,
    ComputedKey,
    MissingChild,
    ImdsEnabledNotBool,
    HopLimitOutOfRange,
    UserDataNotString,
    GuestWritableNotAllowed,
    ValueTooLarge,
  };
  Kind kind;
  char32_t character = 0;  ///< of `IllegalChar` and `BadFirstChar`
  std::string text;        ///< the namespace or segment the text names

  std::string to_string() const;
  std::string message() const { return to_string(); }
  bool operator==(const MetaError&) const = default;
};

/// The key rules; a refusal carries a `MetaError`.
Result<> validate_meta_key(MetaScope scope, std::string_view key);

/// The key rules, then those of the value and of the guest-writable flag.
Result<> validate_meta_entry(MetaScope scope, std::string_view key, const record::Value& value,
                             bool guest_writable);

/// Whether a key may be guest-writable at the scope: a "guest/" key anywhere but a silo.
bool meta_key_guest_writable_allowed(MetaScope scope, std::string_view key);

/// The entries of one scope and owner, in the store's order.
using MetaLayer = std::vector<std::pair<std::string, MetaValue>>;

namespace meta_detail {

/// The reads that the two realized maps share; `Tag` is the scope or the provenance of a leaf.
template <class Tag>
struct Realized {
  using Leaf = std::pair<MetaValue, Tag>;
  std::map<std::string, Leaf, std::less<>> entries;

  const Leaf* get(std::string_view key) const;
  /// "config/imds/enabled" when it holds a boolean, else `fallback`.
  bool imds_enabled(bool fallback) const;
  /// "config/imds/hop-limit" when it holds a non-negative integer, else `fallback`; either is
  /// clamped to 1..=64.
  uint64_t imds_hop_limit(uint64_t fallback) const;
  bool operator==(const Realized&) const = default;

 protected:
  std::map<std::string, Leaf, std::less<>> visible_entries() const;
};

}  // namespace meta_detail

/// The stored entries of one instance's four scopes, merged.
struct RealizedMeta : meta_detail::Realized<MetaScope> {
  /// Each layer over the ones before it, least specific first; within one layer, later wins.
  static RealizedMeta merge(const MetaLayer& silo, const MetaLayer& tenant,
                            const MetaLayer& project, const MetaLayer& instance);
  RealizedMeta guest_visible() const;
};

/// An instance's whole view: the computed keys and the merged stored entries over them.
struct RealizedView : meta_detail::Realized<MetaProvenance> {
  static RealizedView build(const MetaLayer& silo, const MetaLayer& tenant,
                            const MetaLayer& project, const MetaLayer& instance,
                            const MetaLayer& computed);
  RealizedView guest_visible() const;
};

/// The keys the control plane derives for an instance, from its record and, where known, its
/// primary NIC, that NIC's VPC, its image and the SSH keys to install.
MetaLayer computed_metadata(const Instance& instance, const Nic* nic, const Vpc* vpc,
                            const Image* image, const std::vector<std::string>& ssh_keys);

}  // namespace corvel::store
