// The one text form of a FoundationDB process's address that the control plane writes: a dotted
// IPv4 host, a non-zero port and an optional ":tls" suffix; no host names, no IPv6, no blanks.
// A cluster file's peer list may shorten a plaintext address on the default port to its host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct FdbClusterStatus;

inline constexpr uint16_t FDB_PLAINTEXT_PORT = 4500;
inline constexpr uint16_t FDB_TLS_PORT = 4501;

/// Why a text is no address. An `Error` carries it; its message is the display below.
struct FdbAddressError {
  std::string input;        ///< The whole refused text.
  std::string_view detail;  ///< One of the fixed reasons.

  /// "\"10.0.0.7\" is not a literal ipv4:port[:tls] FDB address (expected a non-zero port)"
  std::string message() const;
};

enum class FdbTransport { Plaintext, Tls };

struct FdbAddress {
  Ipv4Addr ip;
  uint16_t port = 0;
  bool tls = false;

  static Result<FdbAddress> parse(std::string_view text);

  /// Also reads a bare host, as plaintext on the default port.
  static Result<FdbAddress> from_peer_entry(std::string_view text);

  /// "10.1.2.3:4500" or "10.1.2.3:4501:tls". `{}` prints the same.
  std::string to_string() const;

  /// The same, but the bare host for plaintext on the default port.
  std::string peer_entry() const;

  bool operator==(const FdbAddress&) const = default;
  CORVEL_DESCRIBED;
};

/// The address of the cluster member in zone `zone` with address `ip`: the one its process
/// reports, or else `ip` on the port of the coordinators' transport.
Result<FdbAddress> member_address(const FdbClusterStatus& status, const Uuid& zone,
                                  const Ipv4Addr& ip);

}  // namespace corvel::store
