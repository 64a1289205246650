// Renaming the System realm's issuer: the identity service's store and the corveld zone's metadata
// move together, or not at all. Every proof that can be made comes before the store changes; a zone
// that cannot be told afterwards has the store renamed back.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/identity/corveld_zone.hpp"
#include "duzazadov-client/types/realms.hpp"

namespace corveladm {

using identity::IssuerAliasView;
using identity::RealmView;

inline constexpr std::string_view ISSUER_ALIASES_KEY = "corvel:duzazadov_issuer_aliases";
inline constexpr std::string_view ADMIN_PUBLIC_URL_KEY = "corvel:admin_public_url";
inline constexpr std::string_view RENAME_PROBE_KEY = "corvel:duzazadov_rename_probe";

/// The identity service's admin surface.
class IssuerAdmin {
 public:
  virtual ~IssuerAdmin() = default;
  virtual Result<RealmView> realm(Uuid realm) = 0;
  /// `grace` absent lets the service choose; 0 retires the old issuer at once.
  virtual Result<RealmView> rename(Uuid realm, std::string_view issuer_base,
                                   std::optional<uint32_t> grace) = 0;
};

/// Proof that a new issuer name already answers for the realm with a usable key set.
class NameServed {
 public:
  virtual ~NameServed() = default;
  virtual Result<> prove_serving(std::string_view issuer_base, Uuid realm,
                                 std::string_view current_issuer) = 0;
};

/// A metadata write that is stored and read back.
Result<> prove_writable(ZoneConfig& zone);

/// A name published on the LAN for as long as the object lives.
class Publication {
 public:
  virtual ~Publication() = default;
};

class NamePublisher {
 public:
  virtual ~NamePublisher() = default;
  /// Returns once `name` resolves to `address`.
  virtual Result<std::unique_ptr<Publication>> publish(std::string_view name, Ipv4Addr address) = 0;
};

/// The dns-sd child of a proxy registration, run on a thread of its own; it is killed and reaped
/// when this goes, or once it has published for `LONGEST` (a rename and its zone's restart take
/// far less).
class GzMdnsPublication final : public Publication {
 public:
  static constexpr corvel::Duration LONGEST = std::chrono::hours(1);

  explicit GzMdnsPublication(std::vector<std::string> argv);
  GzMdnsPublication(const GzMdnsPublication&) = delete;
  GzMdnsPublication& operator=(const GzMdnsPublication&) = delete;
  ~GzMdnsPublication() override;

  /// Why the child has ended already, if it has: it could not start, or it stopped.
  std::optional<corvel::Error> ended() const;

 private:
  corvel::CancelToken stop_;
  mutable std::mutex lock_;
  std::optional<corvel::Error> ended_;
  std::thread child_;
};

/// Publishes a name from this machine's global zone with `/usr/bin/dns-sd -P`.
class GzMdnsPublisher final : public NamePublisher {
 public:
  explicit GzMdnsPublisher(HostGate gate) : gate_(gate) {}

  /// Returns a `GzMdnsPublication`, once the name resolves to the address; gives up after 15
  /// seconds, with the child stopped.
  Result<std::unique_ptr<Publication>> publish(std::string_view name, Ipv4Addr address) override;

 private:
  // Held only as the proof that this machine's host may be changed.
  [[maybe_unused]] HostGate gate_;
};

/// What the zone keeps of an issuer.
struct ZoneMetadata {
  std::string issuer_url;
  std::string issuer_aliases;
  std::optional<std::string> admin_public_url;

  bool operator==(const ZoneMetadata&) const = default;
  quarn::JsonMap to_set() const;
};

/// Not empty, and only ASCII letters, digits and . - _ : / +: the zone parses its metadata as
/// plain words.
bool metadata_safe(std::string_view text);

/// `issuer` without its "/realms/<realm>" suffix, when that can be written to the zone.
Result<std::string> issuer_base(std::string_view issuer, Uuid realm);
Result<std::string> metadata_aliases(const std::vector<IssuerAliasView>& aliases, Uuid realm);
Result<ZoneMetadata> desired_metadata(Uuid realm, const RealmView& view);

/// The lower-case label of a URL whose host is one label under ".local".
std::optional<std::string> local_label(std::string_view url);

struct Renamed {
  std::string issuer;
  std::vector<IssuerAliasView> still_accepted;
  std::optional<std::string> previous;
  bool restarted = false;
};

struct RenameRequest {
  std::string_view issuer;
  Uuid realm;
  std::optional<uint32_t> grace;
  std::optional<std::string_view> console_url;
};

Result<Renamed> run_rename(IssuerAdmin& admin, NameServed& served, RenameZone& zone,
                           NamePublisher& publisher, const RenameRequest& request);

void print_followups(const Renamed& renamed);

/// The `ipadm show-addr -p -o type,addr` output's one DHCP IPv4 address.
Result<Ipv4Addr> dhcp_address(Uuid zone, std::string_view output);

}  // namespace corveladm
