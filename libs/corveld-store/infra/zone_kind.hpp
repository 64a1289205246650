// The kind of an infra zone. The set is open: a kind that only a newer control plane knows still
// reads, shows and writes back unchanged.
//
// A kind has two texts. Its wire name ("nat_gateway") stands in documents, query strings and
// tables; its label ("nat-gateway") in messages and on the command line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-record/described.hpp"

namespace corvel::store {

/// The kinds that this version knows, which are the ones that the command line offers.
enum class FixedZoneKind {
  Fdb,
  Corveld,
  Dorvad,
  Booter,
  Clickhouse,
  Dnsedge,
  Portal,
  Notifyd,
  NatGateway,
  DorvafsMaster,
  DorvafsStorage,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(FixedZoneKind);

/// The name of a kind outside the fixed ones, held inline as its label.
class InfraZoneKindName {
 public:
  /// Takes 1 to 64 lower-case letters, digits and underscores that begin with a letter.
  static std::optional<InfraZoneKindName> from_wire(std::string_view text);

  std::string_view as_str() const;

  bool operator==(const InfraZoneKindName&) const = default;

 private:
  InfraZoneKindName() = default;

  std::array<char, 64> label_{};
};

/// Converts from a fixed kind, so `kind == InfraZoneKind::Fdb` reads as it does for an enumeration.
class InfraZoneKind {
 public:
  using enum FixedZoneKind;

  InfraZoneKind(FixedZoneKind fixed = Unknown) : kind_(fixed) {}

  /// Never fails: a text that is no well-formed wire name gives `Unknown`.
  static InfraZoneKind from_wire(std::string_view text);

  /// Nothing for a kind that is known only by its name.
  std::optional<FixedZoneKind> fixed() const;

  /// The label.
  std::string as_str() const;

  /// The wire name. `{}` prints the same.
  std::string to_string() const;

  /// `NatGateway`, or `Other(InfraZoneKindName("edge-cache"))`.
  std::string to_debug() const;

  bool operator==(const InfraZoneKind&) const = default;

  static const record::Type record_type;

 private:
  explicit InfraZoneKind(const InfraZoneKindName& other) : kind_(other) {}

  std::variant<FixedZoneKind, InfraZoneKindName> kind_;
};

}  // namespace corvel::store
