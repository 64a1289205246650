// The live host behind the resources. It holds nothing but the proof that this process may change
// the host (and the clock its waits use), so one value, shared by reference count, serves every
// resource of a run; each resource holds it as the host trait it needs.
//
//   auto host = std::make_shared<RealHost>(TRY(corvel::open_host()));
//   setup.root.add(network_group(host, spec));
//
// Zones are the zone engine's, called in this process (`Quarn`).
#pragma once

#include <functional>
#include <initializer_list>

#include "corvel-base/clock.hpp"
#include "corvel-base/host_gate.hpp"
#include "host-resources/cmd/run.hpp"
#include "host-resources/resources/agentbundle.hpp"
#include "host-resources/resources/bootblocks.hpp"
#include "host-resources/resources/dladm.hpp"
#include "host-resources/resources/fs.hpp"
#include "host-resources/resources/ipadm.hpp"
#include "host-resources/resources/nictag.hpp"
#include "host-resources/resources/pelvo.hpp"
#include "host-resources/resources/quarn.hpp"
#include "host-resources/resources/route.hpp"
#include "host-resources/resources/smf.hpp"
#include "host-resources/resources/zfs.hpp"

namespace host_resources::resources {

class RealHost : public Fs,
                 public Smf,
                 public AgentBundle,
                 public Pelvo,
                 public Dladm,
                 public Ipadm,
                 public Route,
                 public Zelnar,
                 public Zfs,
                 public Bootblocks,
                 public Quarn {
 public:
  explicit RealHost(corvel::HostGate gate, corvel::Clock& clock = corvel::system_clock())
      : run(gate), clock(&clock), gate_(gate) {}

  bool file_exists(const Path& path) const override;
  Result<std::string> file_read(const Path& path) const override;
  Result<uint32_t> file_mode(const Path& path) const override;
  Result<> file_write(const Path& path, std::string_view bytes, uint32_t mode) const override;
  Result<> file_remove(const Path& path) const override;
  Result<bool> dir_exists(const Path& path) const override;
  Result<> dir_remove(const Path& path, bool recursive) const override;
  Result<bool> dir_remove_if_empty(const Path& path) const override;

  Result<> import(const Path& manifest) const override;
  Result<bool> exists(std::string_view fmri) const override;
  Result<bool> is_enabled(std::string_view fmri) const override;
  Result<> enable(std::string_view fmri) const override;
  Result<> disable(std::string_view fmri) const override;
  Result<> delete_service(std::string_view fmri) const override;
  Result<> restart(std::string_view fmri) const override;
  void clear(std::string_view fmri) const override;

  Result<> install(std::string_view name, const AgentEntry& entry) const override;
  Result<> remove(std::string_view name) const override;
  Result<std::optional<std::string>> version(std::string_view name) const override;

  Result<bool> image_installed(const Uuid& uuid) const override;
  Result<> image_install(std::string_view name, const ImageEntry& entry) const override;
  Result<> image_uninstall(const Uuid& uuid) const override;

  Result<bool> vnic_exists(std::string_view name) const override;
  Result<> vnic_create(std::string_view name, std::string_view link) const override;
  Result<> vnic_delete(std::string_view name) const override;
  Result<bool> aggr_exists(std::string_view name) const override;
  Result<> aggr_create(std::string_view name, std::string_view lacp_mode,
                       const std::vector<std::string>& ports) const override;
  Result<> aggr_delete(std::string_view name) const override;
  Result<PortSync> aggr_port_sync(std::string_view name) const override;

  Result<bool> addr_exists(std::string_view addrobj) const override;
  Result<> addr_create(std::string_view addrobj, std::string_view cidr) const override;
  Result<> addr_delete(std::string_view addrobj) const override;

  Result<bool> default_route_exists(std::string_view gateway) const override;
  Result<> default_route_add(std::string_view gateway) const override;
  Result<> default_route_delete(std::string_view gateway) const override;

  Result<bool> nictag_exists(std::string_view tag) const override;
  Result<bool> any_nictag_exists(std::string_view tag) const override;
  Result<> nictag_add(std::string_view tag) const override;
  Result<> nictag_add_phys(std::string_view tag, std::string_view nic,
                           std::optional<uint32_t> mtu) const override;
  Result<> nictag_delete(std::string_view tag) const override;

  Result<bool> pool_exists(std::string_view pool) const override;
  Result<> pool_create(const ZpoolSpec& spec) const override;
  Result<bool> dataset_exists(std::string_view dataset) const override;
  Result<> dataset_create(const DatasetSpec& spec) const override;
  Result<std::string> pool_property(std::string_view pool,
                                    std::string_view property) const override;
  Result<> pool_set_property(std::string_view pool, std::string_view property,
                             std::string_view value) const override;

  Result<> format_esp(std::string_view disk) const override;
  Result<> install_loader(std::string_view boot_dir, std::string_view disk) const override;
  Result<std::optional<uint64_t>> esp_loader_size(std::string_view disk) const override;

  Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const override;
  Result<> zone_create(const corvel::record::Value& payload) const override;
  Result<> zone_delete(const Uuid& zone) const override;
  Result<bool> zone_create_interrupted(const Uuid& zone) const override;
  Result<> zone_undo_create(const Uuid& zone) const override;
  Result<> zone_restart(const Uuid& zone) const override;
  Result<bool> zone_running(const Uuid& zone) const override;
  Result<> zone_boot(const Uuid& zone) const override;
  Result<> zone_reprovision(const Uuid& zone, const Uuid& image) const override;
  Result<std::optional<Uuid>> zone_image_uuid(const Uuid& zone) const override;
  Result<std::optional<std::string>> zone_unfinished_reprovision(const Uuid& zone) const override;
  Result<std::optional<std::string>> zone_read_file(const Uuid& zone,
                                                    std::string_view path) const override;
  Result<std::optional<std::string>> zone_metadata(const Uuid& zone,
                                                   std::string_view key) const override;
  Result<bool> zone_probe(const Uuid& zone, const ReadyProbe& probe) const override;
  Result<> zone_wait_ready(const Uuid& zone, const ReadyProbe& probe) const override;

  cmd::Runner run;
  /// What the waits for services and zones read and sleep on.
  corvel::Clock* clock;

 private:
  corvel::HostGate gate_;
};

/// An installed agent's trimmed stamp, or nothing when the file cannot be read as text.
std::optional<std::string> installed_version(std::string_view name);

/// Whether the agent's service is still to be restarted on the bundle that was swapped in.
bool restart_due(std::string_view name);

/// Polls `check` until it says true: at once, then every 4 seconds, with a progress note every 30.
/// Past `deadline` it fails with `timeout_message`. `check` is told how much time is left.
Result<> gate(corvel::Clock& clock, std::string_view label, corvel::Duration deadline,
              std::string_view timeout_message,
              const std::function<bool(corvel::Duration left)>& check);

/// "/zones/UUID/root" and the path inside the zone.
corvel::Path zone_socket(const Uuid& zone, std::string_view path);

/// The file inside the zone, read beneath its root so that no link in the zone leads outside it:
/// a link, a missing file and one that is not UTF-8 text are all absent.
std::optional<std::string> zone_file_text(const Uuid& zone, std::string_view path);

/// Whether the file inside the zone holds `expected`, blanks around it aside.
bool zone_file_eq(const Uuid& zone, std::string_view path, std::string_view expected);

/// Whether a GET of `request_path` over the socket answers 2xx. The socket must be a socket,
/// reached beneath the zone's root through no link; any failure is false.
bool unix_http_ok(const Uuid& zone, std::string_view socket, std::string_view request_path);

namespace detail {
inline std::vector<std::string> args(std::initializer_list<std::string_view> words) {
  return {words.begin(), words.end()};
}
}  // namespace detail

}  // namespace host_resources::resources
