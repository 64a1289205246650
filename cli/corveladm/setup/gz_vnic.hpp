// The service that brings the global zone's VNIC on the poc etherstub back at every boot. The
// global zone runs from a ramdisk: the etherstub returns from the host's configuration, the VNIC
// and its address do not, and without them the global zone cannot reach the control plane.
#pragma once

#include <memory>
#include <string>

#include "host-resources/resources/fs.hpp"
#include "host-resources/resources/group.hpp"
#include "host-resources/resources/smf.hpp"
#include "host-resources/resources/standard_groups.hpp"

namespace corveladm::setup {

namespace gz_vnic {

inline constexpr std::string_view SCRIPT = "/opt/corvel/corvel-gz-vnic/bin/corvel-gz-vnic";
inline constexpr std::string_view MANIFEST_DIR = "/opt/corvel/corvel-gz-vnic/smf";
inline constexpr std::string_view MANIFEST = "/opt/corvel/corvel-gz-vnic/smf/corvel-gz-vnic.xml";

/// The start method, for the VNIC and address of `net`.
std::string start_script(const host_resources::resources::group::HostNetworkSpec& net);

/// The same for every network.
std::string_view manifest();

}  // namespace gz_vnic

/// Named "corvel-gz-vnic": the start script, the manifest, and the service that runs the script.
/// Applying it on top of the network group creates nothing more; tearing it down removes all three.
template <class Host>
  requires std::derived_from<Host, host_resources::resources::Fs> &&
           std::derived_from<Host, host_resources::resources::Smf>
host_resources::resources::group::ResourceGroup gz_vnic_boot_group(
    const std::shared_ptr<Host>& host,
    const host_resources::resources::group::HostNetworkSpec& net) {
  using namespace host_resources::resources;
  group::ResourceGroup boot("corvel-gz-vnic");
  boot.add(FileResource(Path(gz_vnic::SCRIPT), gz_vnic::start_script(net), 0755, host));
  boot.add(FileResource(Path(gz_vnic::MANIFEST), std::string(gz_vnic::manifest()), 0644, host));
  boot.add(SmfResource(host, "corvel-gz-vnic", Path(gz_vnic::MANIFEST_DIR), {}));
  return boot;
}

}  // namespace corveladm::setup
