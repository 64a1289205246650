/*
 * Holds the rules of metadata keys and values, merges an instance's stored layers into one view
 * and derives the keys computed for it. An entry is checked by validate_meta_entry, which runs the
 * key rules first; a refusal is built by `refuse` as a MetaError, whose to_string words it. For
 * reading, computed_metadata yields one layer and RealizedView::build lays the result of
 * RealizedMeta::merge over it, tagging each leaf with its provenance. The merge validates nothing:
 * that stored keys do not replace computed ones rests on the namespaces the key rules refuse.
 */
#include "corveld-store/control/meta.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/invalid_input.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

CORVEL_ENUM(MetaProvenance,
            doc("Where a leaf of an instance's realized metadata came from: the stored entry of "
                "the scope that won the merge, or `system` for a key the control plane computes "
                "for the instance. The lowercase form is the one of the realized payload and "
                "response."),
            MEMBER(Silo, "silo"), MEMBER(Tenant, "tenant"), MEMBER(Project, "project"),
            MEMBER(Instance, "instance"), MEMBER(System, "system"));

CORVEL_RECORD(
    MetaValue,
    doc("One metadata entry at one scope, stored under meta/<scope>/<owner>/<key>. The in-VM "
        "metadata service serves a string as text/plain and any other value as JSON; "
        "`guest_visible` gates whether it shows the key at all, `guest_writable` whether a "
        "write from inside the instance may change it."),
    FIELD(value).required().doc(
        "The stored value, any JSON value; its compact JSON text is at most "
        "MAX_META_VALUE_BYTES (65536) bytes."),
    FIELD(guest_visible).doc("Whether the in-VM metadata service exposes the key."),
    FIELD(guest_writable).doc("Whether a write through the in-VM metadata service may change it."),
    FIELD(updated_by).doc("Who last wrote it: a user's id, \"guest:<instance id>\" or \"system\"."),
    FIELD(updated_at));

MetaProvenance provenance_of(MetaScope scope) {
  // The scope's numeric value is taken over as it is, so each scope must have the same position in
  // MetaProvenance as in MetaScope, and System must stay behind them.
  return MetaProvenance(size_t(scope));
}

// The key only selects the default visibility and is not kept in the entry. No rule is checked
// here, and guest_writable, left out of the initializer, keeps its default of false.
MetaValue MetaValue::make(MetaScope scope, std::string_view key, record::Value value,
                          std::string updated_by) {
  return {.value = std::move(value),
          .guest_visible = default_guest_visible(scope, key),
          .updated_by = std::move(updated_by),
          .updated_at = Time::now()};
}

std::string MetaError::to_string() const {
  switch (kind) {
    case Kind::EmptyKey:
      return "metadata key must not be empty";
    case Kind::KeyTooLong:
      return fmt::format("metadata key exceeds {} bytes", MAX_META_KEY_BYTES);
    case Kind::TooManySegments:
      return fmt::format("metadata key exceeds {} path segments", MAX_META_KEY_SEGMENTS);
    case Kind::EmptySegment:
      return "metadata key has an empty path segment (leading/trailing/double '/')";
    case Kind::IllegalChar:
      return fmt::format("metadata key contains an illegal character: {}", quoted_char(character));
    case Kind::BadFirstChar:
      return fmt::format("metadata key must start with a lowercase letter or digit, not {}",
                         quoted_char(character));
    case Kind::UnknownNamespace:
      return fmt::format(
          "unknown metadata key namespace: {} (expected one of config/, state/, instance/, "
          "guest/, user-data)",
          quote(text));
    case Kind::InstanceOnlyNamespace:
      return fmt::format("metadata key namespace {} is only valid at instance scope", quote(text));
    case Kind::ComputedKey:
      return fmt::format("metadata key {} is computed and cannot be set", quote(text));
    case Kind::MissingChild:
      return fmt::format("metadata key {} requires at least one child segment", quote(text));
    case Kind::ImdsEnabledNotBool:
      return "config/imds/enabled must be a boolean";
    case Kind::HopLimitOutOfRange:
      return fmt::format("config/imds/hop-limit must be an integer in {}..={}", MIN_IMDS_HOP_LIMIT,
                         MAX_IMDS_HOP_LIMIT);
    case Kind::UserDataNotString:
      return "user-data must be a string";
    case Kind::GuestWritableNotAllowed:
      return "guest_writable is only allowed for guest/* keys at tenant/project/instance scope "
             "(not silo)";
    case Kind::ValueTooLarge:
      return fmt::format("metadata value exceeds {} bytes", MAX_META_VALUE_BYTES);
  }
  // Each enumerator returns above, so this is reached only when `kind` holds a value outside the
  // enum. The switch has no default, which lets a compiler warn when a new Kind has no text.
  return {};
}

namespace {

constexpr std::string_view USER_DATA = "user-data";

// Kinds whose message names neither a text nor a character leave both at their defaults.
Error refuse(MetaError::Kind kind, std::string text = {}, char32_t character = 0) {
  return Error::of(MetaError{.kind = kind, .character = character, .text = std::move(text)});
}

// Compares ASCII ranges directly, so the locale has no say and each byte of a multi-byte UTF-8
// character fails. '/' passes because it separates segments.
bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' ||
         c == '_';
}

// The character at the start of `rest`, decoded whole.
char32_t char_at(std::string_view rest) {
  // `rest` is this function's own copy of the view, so popping from it leaves the caller's view as
  // it was.
  return pop_char(rest);
}

}  // namespace

// The first broken rule is the one reported, so the order of the checks decides the message:
// "/config" fails on its first character before it is ever split, while "config/" is split into
// "config" and "" and is refused for the empty segment, not for a missing child.
Result<> validate_meta_key(MetaScope scope, std::string_view key) {
  using Kind = MetaError::Kind;
  if (key.empty()) return refuse(Kind::EmptyKey);
  // Counts bytes, not characters: a key of 256 bytes passes and one of 257 is refused.
  if (key.size() > MAX_META_KEY_BYTES) return refuse(Kind::KeyTooLong);
  const char first = key.front();
  if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')))
    return refuse(Kind::BadFirstChar, {}, char_at(key));
  // The bytes before the first bad one are all plain ASCII, so the offset falls on the start of a
  // character and char_at can decode it whole for the message.
  if (auto bad = std::ranges::find_if_not(key, is_key_char); bad != key.end())
    return refuse(Kind::IllegalChar, {}, char_at(key.substr(size_t(bad - key.begin()))));

  std::array<std::string_view, MAX_META_KEY_SEGMENTS> segments;
  size_t count = 0;
  for (std::string_view rest = key;;) {
    const auto slash = rest.find('/');
    // Tested before the store, which keeps `count` inside the array. Seven slashes give eight
    // segments and fit; an eighth slash starts a ninth round and is refused here.
    if (count == MAX_META_KEY_SEGMENTS) return refuse(Kind::TooManySegments);
    // Without a further slash, substr(0, npos) takes all that is left, so the last segment is
    // stored before the loop ends. Empty segments are stored too and refused below.
    segments[count++] = rest.substr(0, slash);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (size_t at = 0; at < count; ++at)
    if (segments[at].empty()) return refuse(Kind::EmptySegment);

  // The loop stores at least one segment before it can break, so segments[0] is set.
  const auto space = segments[0];
  // These four need something below them: "config" alone is refused, "config/x" passes. The scope
  // plays no part for them.
  if (space == "config" || space == "state" || space == "instance" || space == "guest") {
    if (count == 1) return refuse(Kind::MissingChild, std::string(space));
    return {};
  }
  if (space == USER_DATA) {
    // Nothing lies below user-data: it is one document.
    if (count > 1) return refuse(Kind::UnknownNamespace, std::string(key));
    if (scope != MetaScope::Instance) return refuse(Kind::InstanceOnlyNamespace, "user-data");
    return {};
  }
  // RealizedView::build lets stored entries win over computed ones, so a stored
  // "meta-data/hostname" would replace the computed one if it were accepted here.
  if (space == "meta-data" || space == "system" || space == "dynamic")
    return refuse(Kind::ComputedKey, fmt::format("{}/", space));
  // The computed "corvel/system/..." keys end up here as well, since "corvel" is no known
  // namespace; that keeps stored entries off them.
  return refuse(Kind::UnknownNamespace, std::string(space));
}

Result<> validate_meta_entry(MetaScope scope, std::string_view key, const record::Value& value,
                             bool guest_writable) {
  using Kind = MetaError::Kind;
  TRY(validate_meta_key(scope, key));
  if (key == USER_DATA && !value.is_string()) return refuse(Kind::UserDataNotString);
  if (key == "config/imds/hop-limit") {
    // A value that is no integer, or that as_u64 cannot give, leaves `limit` empty and is refused
    // like one out of range: 1 and 64 pass, 0 and 65 do not.
    const auto limit = value.is_integer() ? value.as_u64() : std::nullopt;
    if (!limit || *limit < MIN_IMDS_HOP_LIMIT || *limit > MAX_IMDS_HOP_LIMIT)
      return refuse(Kind::HopLimitOutOfRange);
  }
  if (key == "config/imds/enabled" && !value.is_bool()) return refuse(Kind::ImdsEnabledNotBool);
  // The limit applies to the JSON text, so a string's quotes and escapes count: 65534 plain
  // characters make 65536 bytes and fit, one more does not.
  if (value.to_string().size() > MAX_META_VALUE_BYTES) return refuse(Kind::ValueTooLarge);
  if (guest_writable && !meta_key_guest_writable_allowed(scope, key))
    return refuse(Kind::GuestWritableNotAllowed);
  return {};
}

bool meta_key_guest_writable_allowed(MetaScope scope, std::string_view key) {
  // The prefix includes the slash, so "guestbook/x" does not match. The rest of the key is not
  // checked here.
  return scope != MetaScope::Silo && key.starts_with("guest/");
}

namespace meta_detail {

// The map's transparent comparison finds the view without building a string. The pointer leads
// into `entries` and holds only as long as that entry stays in the map.
template <class Tag>
auto Realized<Tag>::get(std::string_view key) const -> const Leaf* {
  const auto found = entries.find(key);
  return found == entries.end() ? nullptr : &found->second;
}

template <class Tag>
bool Realized<Tag>::imds_enabled(bool fallback) const {
  const auto* leaf = get("config/imds/enabled");
  // A missing leaf and a value that is no boolean both end as an empty optional, so one value_or
  // covers both.
  const auto enabled = leaf ? leaf->first.value.as_bool() : std::nullopt;
  return enabled.value_or(fallback);
}

template <class Tag>
uint64_t Realized<Tag>::imds_hop_limit(uint64_t fallback) const {
  const auto* leaf = get("config/imds/hop-limit");
  std::optional<uint64_t> limit;
  if (leaf && leaf->first.value.is_integer()) limit = leaf->first.value.as_u64();
  // Clamping comes last, so it binds the fallback too: a fallback of 0 gives 1, and a stored 200
  // gives 64 rather than the fallback.
  return std::clamp(limit.value_or(fallback), MIN_IMDS_HOP_LIMIT, MAX_IMDS_HOP_LIMIT);
}

// Filters after the merge, so only the winning leaf counts: a hidden instance entry also hides a
// visible silo entry of the same key. The source is walked in key order, so the hint at the end is
// right each time.
template <class Tag>
auto Realized<Tag>::visible_entries() const -> std::map<std::string, Leaf, std::less<>> {
  std::map<std::string, Leaf, std::less<>> visible;
  for (const auto& [key, leaf] : entries)
    if (leaf.first.guest_visible) visible.emplace_hint(visible.end(), key, leaf);
  return visible;
}

// The member bodies are in this file and not in the header, so other files link against these two
// instantiations; a further Tag needs its own line here.
template struct Realized<MetaScope>;
template struct Realized<MetaProvenance>;

}  // namespace meta_detail

RealizedMeta RealizedMeta::merge(const MetaLayer& silo, const MetaLayer& tenant,
                                 const MetaLayer& project, const MetaLayer& instance) {
  RealizedMeta merged;
  // The order of this array is the precedence. insert_or_assign replaces the whole leaf, flags and
  // author included: a key set at silo and at project ends as the project's entry, with nothing
  // kept from the silo's.
  const std::pair<MetaScope, const MetaLayer*> layers[] = {{MetaScope::Silo, &silo},
                                                           {MetaScope::Tenant, &tenant},
                                                           {MetaScope::Project, &project},
                                                           {MetaScope::Instance, &instance}};
  for (const auto& [scope, layer] : layers)
    for (const auto& [key, value] : *layer)
      merged.entries.insert_or_assign(key, Leaf{value, scope});
  return merged;
}

// Settings hidden from the guest are missing from the copy, so imds_enabled and imds_hop_limit
// called on it would use their fallbacks for them.
RealizedMeta RealizedMeta::guest_visible() const {
  RealizedMeta visible;
  visible.entries = visible_entries();
  return visible;
}

RealizedView RealizedView::build(const MetaLayer& silo, const MetaLayer& tenant,
                                 const MetaLayer& project, const MetaLayer& instance,
                                 const MetaLayer& computed) {
  RealizedView view;
  for (const auto& [key, value] : computed)
    view.entries.insert_or_assign(key, Leaf{value, MetaProvenance::System});
  // The range binds to a member of the temporary that merge returns, which keeps the whole
  // temporary alive for the loop. Its values can therefore be moved out; the keys are const and
  // are copied.
  for (auto& [key, leaf] : RealizedMeta::merge(silo, tenant, project, instance).entries)
    view.entries.insert_or_assign(key, Leaf{std::move(leaf.first), provenance_of(leaf.second)});
  return view;
}

RealizedView RealizedView::guest_visible() const {
  RealizedView visible;
  visible.entries = visible_entries();
  return visible;
}

// A null pointer only leaves out the keys drawn from it. Entries carry the instance's own
// updated_at instead of the current time, so the same input gives the same layer on each call.
MetaLayer computed_metadata(const Instance& instance, const Nic* nic, const Vpc* vpc,
                            const Image* image, const std::vector<std::string>& ssh_keys) {
  MetaLayer layer;
  auto add = [&](std::string key, record::Value value) {
    layer.emplace_back(std::move(key), MetaValue{.value = std::move(value),
                                                 .guest_visible = true,
                                                 .updated_by = "system",
                                                 .updated_at = instance.updated_at});
  };
  const auto id = instance.id.to_string();
  const auto image_id = instance.image_id.to_string();
  const auto hostname = instance.name.empty() ? fmt::format("corveld-{}", id) : instance.name;
  // Shifting by 20 divides by 1 MiB and drops the remainder: 536870912 bytes give 512, and with 2
  // CPUs the instance type reads "2vcpu-512m".
  const uint64_t memory_mib = instance.memory_bytes >> 20;
  const auto brand = record::to_value(instance.brand);

  add("meta-data/instance-id", id);
  add("meta-data/ami-id", image_id);
  add("meta-data/instance-type", fmt::format("{}vcpu-{}m", instance.cpu, memory_mib));
  add("meta-data/local-hostname", hostname);
  add("meta-data/hostname", hostname);
  if (nic) {
    add("meta-data/mac", nic->mac);
    if (nic->primary_ipv4) add("meta-data/local-ipv4", nic->primary_ipv4->to_string());
    if (nic->primary_ipv6) add("meta-data/local-ipv6", nic->primary_ipv6->to_string());
  }
  // The number in the key is the position in `ssh_keys`, starting at 0, so removing an earlier key
  // renumbers those after it.
  for (size_t at = 0; at < ssh_keys.size(); ++at)
    add(fmt::format("meta-data/public-keys/{}/openssh-key", at), ssh_keys[at]);
  if (nic) {
    add("corvel/system/vpc-id", nic->vpc_id.to_string());
    add("corvel/system/subnet-id", nic->subnet_id.to_string());
  }
  if (vpc) add("corvel/system/vni", record::Value::natural(vpc->vni));
  add("corvel/system/image-id", image_id);
  if (image) {
    add("corvel/system/image-name", image->name);
    add("corvel/system/image-os", image->os);
    add("corvel/system/image-version", image->version);
  }
  // A brand that does not convert to a string is published as "unknown", so the key is present
  // either way.
  add("corvel/system/brand", brand.is_string() ? brand : record::Value("unknown"));
  add("corvel/system/cpu", record::Value::natural(instance.cpu));
  add("corvel/system/memory-mib", record::Value::natural(memory_mib));
  add("corvel/system/owner/tenant", instance.tenant_id.to_string());
  add("corvel/system/owner/project", instance.project_id.to_string());
  add("corvel/system/created-at", instance.created_at.to_rfc3339());
  if (instance.host_cn_uuid) add("corvel/system/cn-uuid", instance.host_cn_uuid->to_string());
  return layer;
}

}  // namespace corvel::store
