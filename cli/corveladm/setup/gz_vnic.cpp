/*
 * Renders the two texts that bring the global zone's VNIC back at boot: a bash start method filled
 * in from the network spec, and a fixed SMF manifest that runs it. gz_vnic_boot_group installs
 * both as files and adds the service on top. The manifest spells out the script's path as a
 * literal, so it must stay equal to SCRIPT.
 */
#include "corveladm/setup/gz_vnic.hpp"

#include <fmt/format.h>

namespace corveladm::setup::gz_vnic {

// The text goes through fmt, so braces meant for bash are doubled: `${{1:-}}` comes out as
// `${1:-}`. Each create runs only when the matching show fails, so a start with the links in place
// changes nothing; under errexit a failed create ends the script with an error.
std::string start_script(const host_resources::resources::group::HostNetworkSpec& net) {
  const auto addrobj = fmt::format("{}/v4", net.vnic);
  const auto address = fmt::format("{}/{}", net.address, net.prefix_len);
  return fmt::format(
      R"(#!/bin/bash
#
# Recreates the global zone's VNIC on the control-network etherstub, and its address, at boot.
# Both are temporary links: the next boot makes them again.
#

set -o errexit
set -o nounset

case "${{1:-}}" in
start)
    dladm show-vnic {0} >/dev/null 2>&1 || dladm create-vnic -t -l {1} {0}
    ipadm show-addr {2} >/dev/null 2>&1 || ipadm create-addr -t -T static -a {3} {2}
    ;;
stop|status)
    ;;
*)
    echo "usage: $0 {{start|stop|status}}" >&2
    exit 2
    ;;
esac
)",
      net.vnic, net.stub, addrobj, address);
}

// This literal does not pass through fmt, so braces here would not be doubled. The service is
// transient because the start method exits once the links exist and leaves no process to watch.
// Its stop does nothing, so disabling the service leaves the links up.
std::string_view manifest() {
  return R"(<?xml version="1.0"?>
<!DOCTYPE service_bundle SYSTEM "/usr/share/lib/xml/dtd/service_bundle.dtd.1">
<!--
    Brings back the global zone's VNIC on the poc control network after a reboot.
-->
<service_bundle type="manifest" name="corvel-gz-vnic">
    <service name="site/corvel-gz-vnic" type="service" version="1">
        <create_default_instance enabled="true"/>
        <single_instance/>
        <!-- dladm/ipadm must be usable before we recreate the links. -->
        <dependency name="datalink" grouping="require_all" restart_on="none" type="service">
            <service_fmri value="svc:/network/datalink-management:default"/>
        </dependency>
        <!-- The etherstub is a /usbkey/config nic_tag the platform instantiates
             in network/physical; the GZ vnic can only be created once it exists. -->
        <dependency name="netphys" grouping="require_all" restart_on="none" type="service">
            <service_fmri value="svc:/network/physical:default"/>
        </dependency>
        <exec_method type="method" name="start" exec="/opt/corvel/corvel-gz-vnic/bin/corvel-gz-vnic start" timeout_seconds="60">
            <method_context>
                <method_credential user="root" group="root"/>
            </method_context>
        </exec_method>
        <exec_method type="method" name="stop" exec=":true" timeout_seconds="60"/>
        <property_group name="startd" type="framework">
            <propval name="duration" type="astring" value="transient"/>
        </property_group>
        <stability value="Unstable"/>
        <template>
            <common_name>
                <loctext xml:lang="C">Corvel poc control-network GZ vnic boot restore</loctext>
            </common_name>
            <description>
                <loctext xml:lang="C">Recreates the poc control-network GZ vnic and its address at
boot, on top of the etherstub the platform instantiates from
/usbkey/config. The Vesprix global zone runs from a ramdisk,
so these vnic/addr links do not survive a reboot; without them
the global zone cannot reach the control-plane zones.</loctext>
            </description>
        </template>
    </service>
</service_bundle>
)";
}

}  // namespace corveladm::setup::gz_vnic
