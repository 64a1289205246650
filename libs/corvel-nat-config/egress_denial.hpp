// The words in which the NAT zone records a refused request of a sandbox guest: how the guest
// asked for a name, and the name it asked for, always in normal form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::nat {

/// `Unknown` stands for a means that this system does not know; `parse_denial_via` never gives it.
enum class DenialVia { Dns, Tls, Http, Unknown };
CORVEL_DESCRIBED_ENUM(DenialVia);

/// "dns", "tls" or "http", byte for byte; anything else gives no value.
std::optional<DenialVia> parse_denial_via(std::string_view text);

/// A host name in the normal form of `normalize_name`. Failures are bare reasons.
class Destination {
 public:
  Destination() = default;

  /// Normalises `text`.
  static Result<Destination> make(std::string_view text);

  /// Takes `text` itself, which must already be in normal form ("is not in normal form").
  static Result<Destination> try_from(std::string text);

  const std::string& to_string() const { return name_; }

  bool operator==(const Destination&) const = default;
  CORVEL_DESCRIBED;

 private:
  explicit Destination(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

/// Refusals of one destination by one means, as the NAT zone reports them.
struct EgressDenial {
  Destination destination;
  uint64_t count = 0;  ///< Refusals within the minute that the report ends.
  DenialVia via{};
  CORVEL_DESCRIBED;
};

struct EgressDenialBatch {
  std::vector<EgressDenial> denials;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::nat
