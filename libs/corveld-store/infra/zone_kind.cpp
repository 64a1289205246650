/*
 * Reads a zone kind from its wire name and writes it back as a label, a wire name or a debug text.
 * A text is tried as a fixed kind first, then as a free name, and what is neither becomes Unknown.
 * A free name is stored in label form, with hyphens, and to_string turns the hyphens back into
 * underscores, so an unfamiliar kind survives a round trip.
 */
#include "corveld-store/infra/zone_kind.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {
namespace {

bool is_letter(char c) {
  return c >= 'a' && c <= 'z';
}

bool is_name_character(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The Result is there for the text description below; from_wire has an answer for every text, so
// no error comes from here.
Result<InfraZoneKind> read_kind(std::string_view text) {
  return InfraZoneKind::from_wire(text);
}

/// The schema lists the fixed kinds only.
record::Value kind_schema() {
  return record::Schemas(record::Dialect::OpenApi3).define(*record::type_of<FixedZoneKind>);
}

}  // namespace

CORVEL_ENUM(FixedZoneKind, MEMBER(Fdb, "fdb"), MEMBER(Corveld, "corveld"), MEMBER(Dorvad, "dorvad"),
            MEMBER(Booter, "booter"), MEMBER(Clickhouse, "clickhouse"), MEMBER(Dnsedge, "dnsedge"),
            MEMBER(Portal, "portal"),
            MEMBER(Notifyd, "notifyd")
                .doc("The transactional-notification service (notifyd), in its own zone."),
            MEMBER(NatGateway, "nat_gateway")
                .doc("A tenant VPC's NAT gateway zone. Operator-owned like every other infra zone, "
                     "but realizing a tenant-facing resource -- the record carries an "
                     "[`InfraZoneOwner`] naming it."),
            MEMBER(DorvafsMaster, "dorvafs_master")
                .doc("A DorvaFS metadata master: stateless, issuing slice tokens and serving the "
                     "storage node registry."),
            MEMBER(DorvafsStorage, "dorvafs_storage")
                .doc("A DorvaFS storage node: the storage daemon and chunk daemon of one compute "
                     "node, with the node's data on the zone's delegated dataset."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_TEXT(InfraZoneKind, "a string", read_kind, &InfraZoneKind::to_string,
            schema_from(kind_schema));

std::optional<InfraZoneKindName> InfraZoneKindName::from_wire(std::string_view text) {
  InfraZoneKindName name;
  // The size test must come before the copy, which does not check the bounds of the 64-character
  // array, and the empty test before text.front().
  if (text.empty() || text.size() > name.label_.size()) return std::nullopt;
  if (!is_letter(text.front()) || !std::ranges::all_of(text, is_name_character)) {
    return std::nullopt;
  }

  // The rest of the array keeps its zeros, which as_str and the defaulted comparison rely on. For
  // example, edge_cache is stored as edge-cache.
  std::ranges::replace_copy(text, name.label_.begin(), '_', '-');
  return name;
}

std::string_view InfraZoneKindName::as_str() const {
  // A name of the full 64 characters has no zero after it; find then returns the end of the array,
  // which is still the right length. The view points into this object and must not outlive it.
  return {label_.begin(), std::ranges::find(label_, '\0')};
}

InfraZoneKind InfraZoneKind::from_wire(std::string_view text) {
  if (auto fixed = record::from_wire_name<FixedZoneKind>(text)) return *fixed;
  if (auto other = InfraZoneKindName::from_wire(text)) return InfraZoneKind(*other);
  return Unknown;
}

std::optional<FixedZoneKind> InfraZoneKind::fixed() const {
  if (const auto* kind = std::get_if<FixedZoneKind>(&kind_)) return *kind;
  return std::nullopt;
}

std::string InfraZoneKind::as_str() const {
  if (auto kind = fixed()) return record::cli_name(*kind);
  return std::string(std::get<InfraZoneKindName>(kind_).as_str());
}

std::string InfraZoneKind::to_string() const {
  // For a free name this exactly undoes the replacement in InfraZoneKindName::from_wire, because
  // is_name_character refuses a hyphen in the input.
  return replace_all(as_str(), "-", "_");
}

std::string InfraZoneKind::to_debug() const {
  if (auto kind = fixed()) return record::declared_name(*kind);
  return fmt::format("Other(InfraZoneKindName(\"{}\"))", as_str());
}

}  // namespace corvel::store
