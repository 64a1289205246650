// The control-plane daemon's zone on this headnode, whose customer metadata names the identity
// service's issuer and the silo realms that corveld trusts. Both are read by the zone's services
// once, when the zone boots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corveladm/names.hpp"
#include "corveld-quarn/backend/traits.hpp"
#include "corveld-quarn/lock.hpp"
#include "corveld-quarn/spec.hpp"

namespace corveladm {

inline constexpr std::string_view ISSUER_URL_KEY = "corvel:duzazadov_issuer_url";
inline constexpr std::string_view SILO_REALMS_KEY = "corvel:duzazadov_silo_realms";

/// What commands need of a zone's customer metadata.
class ZoneConfig {
 public:
  virtual ~ZoneConfig() = default;

  /// One value of the zone's customer metadata; absent when the key is not set or is no string.
  virtual Result<std::optional<std::string>> read(std::string_view key) = 0;

  /// Sets each key of `entries`, other keys unchanged, under the zone's lock.
  virtual Result<> write(const corvel::quarn::JsonMap& entries) = 0;

  /// The zone's lock, for a read and a write that must see nobody else's write between them.
  virtual Result<corvel::quarn::ZoneLock> lock() = 0;

  /// `write` for a caller that holds `lock()`.
  virtual Result<> write_held(const corvel::quarn::JsonMap& entries) = 0;
};

/// The corveld zone, as a rename needs it.
class RenameZone : public ZoneConfig {
 public:
  virtual Result<> restart() = 0;
  virtual Result<std::optional<std::string>> hostname() = 0;
  virtual Result<> set_hostname(std::string_view label) = 0;
  virtual Result<Ipv4Addr> lan_address() = 0;
};

/// The corveld zone, reached through the host's zone engine.
class CorveldZone final : public RenameZone {
 public:
  CorveldZone(corvel::quarn::ZoneHost& host, Uuid uuid) : host_(&host), uuid_(uuid) {}

  Uuid uuid() const { return uuid_; }

  Result<std::optional<std::string>> read(std::string_view key) override;
  Result<> write(const corvel::quarn::JsonMap& entries) override;
  Result<corvel::quarn::ZoneLock> lock() override;
  Result<> write_held(const corvel::quarn::JsonMap& entries) override;
  Result<> restart() override;
  Result<std::optional<std::string>> hostname() override;
  Result<> set_hostname(std::string_view label) override;
  Result<Ipv4Addr> lan_address() override;

 private:
  corvel::quarn::ZoneHost* host_;
  Uuid uuid_;
};

/// The zone of alias "corvel-corveld1", else of "corvel-corveld". `why` ends the message that says
/// neither is here.
Result<CorveldZone> corveld_zone(corvel::quarn::ZoneHost& host, std::string_view why);

/// A metadata map of one key holding `text` as a JSON string.
corvel::quarn::JsonMap one(std::string_view key, std::string_view text);

/// What the corveld zone holds about silo trust.
struct SiloTrust {
  std::string realms;                 // as stored; empty when the key is absent
  std::optional<std::string> issuer;  // absent when the key is absent or empty
};

Result<SiloTrust> read_silo_trust(ZoneConfig& zone);

}  // namespace corveladm
