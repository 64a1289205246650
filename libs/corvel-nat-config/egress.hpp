// The egress section of a NAT zone: which DNS names the guest of a sandbox may reach, by the
// guest's source address, and the upstream resolvers of the sandbox's own resolver.
//
// Everything here is a plain value. A fallible operation gives its result or the text of the
// first rule broken; nothing is logged. Reading JSON applies no limit of `validate`: whoever reads
// a configuration validates it afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-nat-config/ip_network.hpp"
#include "corvel-record/described.hpp"

namespace corvel::nat {

/// The one normal form of a DNS name: ASCII in lower case, no trailing dot, 1 to 253 bytes, labels
/// of 1 to 63 letters, digits and inner hyphens, the last label not all digits. A failure's text
/// is a bare reason such as "is empty", without the name.
Result<std::string> normalize_name(std::string_view name);

/// One name of a policy: exact, or with a leading "*." every name below it.
struct DomainPattern {
  std::string name;  ///< In normal form, without the "*.".
  bool wildcard = false;

  /// A failure reads "\"{text}\" {reason}", quoting the text as it was given.
  static Result<DomainPattern> parse(std::string_view text);

  /// "*.name" for a wildcard, else the name.
  std::string to_string() const;

  size_t labels() const;

  /// Compares bytes and folds nothing: bring `host` into normal form first.
  bool matches(std::string_view host) const;

  bool operator==(const DomainPattern&) const = default;
  CORVEL_DESCRIBED;
};

inline constexpr size_t MAX_DOMAIN_PATTERNS = 32;

/// An allow list and a deny list, in the order given; a deny match wins.
struct DomainPolicy {
  std::vector<DomainPattern> allow;
  std::vector<DomainPattern> deny;

  /// Parses both lists, the allow list first, and validates the policy. A bad entry reads
  /// "`allow_out_domains` entry \"{text}\" {reason}".
  static Result<DomainPolicy> parse(const std::vector<std::string>& allow,
                                    const std::vector<std::string>& deny);

  /// At most 32 patterns a list, none twice in a list, no allow pattern of a single label.
  Result<> validate() const;

  /// False when a deny pattern matches, else whether an allow pattern does.
  bool permits(std::string_view host) const;

  bool operator==(const DomainPolicy&) const = default;
  CORVEL_DESCRIBED;
};

/// The rules for the outbound traffic of one inside source address.
struct EgressSource {
  std::optional<Uuid> sandbox_id;  ///< Set when denials are recorded against the sandbox.
  Ipv4Addr source;
  DomainPolicy domains;
  std::vector<IpNetwork> deny_out;
  CORVEL_DESCRIBED;
};

inline constexpr size_t MAX_UPSTREAM_RESOLVERS = 4;
inline constexpr size_t MAX_EGRESS_SOURCES = 256;
inline constexpr size_t MAX_CIDR_DENIES = 32;

struct EgressConfig {
  std::vector<Ipv4Addr> upstream_resolvers;
  std::vector<EgressSource> sources;

  /// 1 to 4 resolvers, at most 256 sources, no source address twice, each source's policy valid
  /// and at most 32 CIDR denies a source. `sandbox_id` plays no part.
  Result<> validate() const;

  CORVEL_DESCRIBED;
};

/// The NAT zone's own state of egress. This system only reads it, and keeps none of its members.
struct EgressRuntime {
  CORVEL_DESCRIBED;
};

}  // namespace corvel::nat
