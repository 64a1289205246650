// The host resource that creates the founder FoundationDB zone's database, once. It runs right
// after the zone's own resource, in the same apply. A missing /data/version alone is no proof
// that the zone holds no data, so the resource creates nothing until the zone itself authorizes a
// genesis (its marker, written on first boot while `corvel:fdb_genesis` is "true"); once the
// database answers, the authorization is consumed and the data format stamped, so that every
// later run plans nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/setup/host.hpp"
#include "host-resources/resource.hpp"

namespace host_resources::resources {
class RealHost;
}

namespace corveladm::setup {

/// What genesis reads and changes in the zone.
class FdbGenesisHost {
 public:
  virtual ~FdbGenesisHost() = default;
  virtual Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const = 0;
  /// Nothing when the file cannot be read.
  virtual Result<std::optional<std::string>> zone_read_file(const Uuid& zone,
                                                            std::string_view path) const = 0;
  /// Fails only when fdbcli cannot be started.
  virtual Result<ProcessOutput> fdbcli(const Uuid& zone, std::string_view timeout,
                                       std::string_view command) const = 0;
  virtual std::string diagnostics(const Uuid& zone) const = 0;
  virtual Result<> consume_authorization(const Uuid& zone) const = 0;
  virtual Result<> stamp(const Uuid& zone) const = 0;
};

/// The live host: its zones through the engine, its tools through `setup_host`.
class LiveFdbGenesisHost final : public FdbGenesisHost {
 public:
  LiveFdbGenesisHost(std::shared_ptr<const host_resources::resources::RealHost> host,
                     corvel::HostGate gate, const SetupHost& setup_host)
      : host_(std::move(host)), gate_(gate), setup_host_(&setup_host) {}

  Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const override;
  Result<std::optional<std::string>> zone_read_file(const Uuid& zone,
                                                    std::string_view path) const override;
  Result<ProcessOutput> fdbcli(const Uuid& zone, std::string_view timeout,
                               std::string_view command) const override;
  std::string diagnostics(const Uuid& zone) const override;
  Result<> consume_authorization(const Uuid& zone) const override;
  Result<> stamp(const Uuid& zone) const override;

 private:
  std::shared_ptr<const host_resources::resources::RealHost> host_;
  corvel::HostGate gate_;
  const SetupHost* setup_host_;
};

class FdbGenesisResource final : public host_resources::resource::Resource {
 public:
  FdbGenesisResource(std::string zone, std::shared_ptr<const FdbGenesisHost> host,
                     Clock& clock = system_clock());

  /// The zone's alias.
  std::string zone;
  /// "fdb-genesis:ALIAS".
  std::string resource_id;

  std::string_view id() const override { return resource_id; }
  Result<std::vector<host_resources::change::ChangeSet>> plan(
      bool teardown, bool apply,
      std::span<const host_resources::change::ChangeSet> prior) const override;

 private:
  Result<> apply_genesis() const;
  Result<> wait_for_authorization(const Uuid& uuid) const;
  Result<> ensure_database(const Uuid& uuid) const;

  std::shared_ptr<const FdbGenesisHost> host_;
  Clock* clock_;
};

}  // namespace corveladm::setup
