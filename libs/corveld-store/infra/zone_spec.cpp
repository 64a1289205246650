/*
 * Describes the records of a zone specification and renders one specification into the
 * zone-creation payload. infra_zone_payload builds the zone object and calls nic_payload for each
 * NIC, keeping their order. Optional values that are not set, and empty lists and maps, leave
 * their key out, so the consumer can tell unset from an explicit value. The rendering reads only
 * its argument and checks nothing, so the specification must be complete beforehand.
 */
#include "corveld-store/infra/zone_spec.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(
    InfraZoneNic, FIELD(interface).doc("Interface name inside the zone."),
    FIELD(nic_tag).doc("NIC tag (link) the VNIC is created on."),
    FIELD(ip).doc("Address of the NIC."), FIELD(netmask).doc("Netmask."),
    FIELD(gateway).doc("Gateway."), FIELD(vlan_id).doc("VLAN."), FIELD(mtu).doc("MTU."),
    FIELD(primary).doc("Whether this is the zone's primary NIC."),
    FIELD(mac).omit_empty().doc("Canonical lowercase colon MAC pinned onto the zone's vnic."),
    FIELD(zephrun_port)
        .doc("The agent realizes the port first and substitutes the resulting link name into "
             "`nic_tag` before rendering the payload; an unsubstituted empty `nic_tag` is refused "
             "by payload validation before anything is created."),
    FIELD(allow_ip_spoofing)
        .doc("Emitted into zonecfg as `allow_ip_spoofing`. Required on a forwarding zone: the "
             "return leg of SNAT carries a source address that is not this NIC's."),
    FIELD(allow_mac_spoofing).doc("Emitted as `allow_mac_spoofing`."),
    FIELD(allow_restricted_traffic).doc("Emitted as `allow_restricted_traffic`."),
    FIELD(allowed_ips)
        .defaulted()
        .doc("Anti-spoofing allow-list of CIDR strings pinned onto the VNIC. A security policy: "
             "emitted whenever non-empty, never given a default."));

CORVEL_RECORD(
    InfraImageSource,
    doc("Where the image's content can be fetched when the target host does not already have it "
        "installed (cross-CN growth, split design S4)."),
    FIELD(manifest_url).doc("Where the image manifest is fetched."),
    FIELD(content_url).doc("Gzipped `zfs send` stream (`content.zfs.gz`)."),
    FIELD(sha256).doc("Lowercase hex SHA-256 of the content blob."),
    FIELD(size_bytes).doc("Content size in bytes (progress/pre-flight; not a trust input)."));

// There is no catch-all member here, unlike in InfraZoneKind, so the enumeration has no value that
// could stand for a text outside these three.
CORVEL_ENUM(FdbTlsMode,
            doc("The values that the FoundationDB zone's metadata key `FDB_TLS_KEY` takes."),
            MEMBER(Off, "off"), MEMBER(Mixed, "mixed"), MEMBER(Only, "only"));

// The secret mark on customer_metadata keeps first-boot secrets out of debug forms. A new field
// that can hold a secret needs the same mark.
CORVEL_RECORD(
    InfraZoneSpec,
    doc("The zone uuid is minted by the caller *before* the zone exists, so the `InfraZone` record "
        "can be written first (G3) and a re-claimed provision job can short-circuit on "
        "lookup-by-uuid."),
    FIELD(zone_uuid).doc("The zone's uuid. A caller that retries the same provision reuses it."),
    FIELD(kind).doc("What the zone is for."),
    FIELD(alias).doc("The zone's alias; also its host name."),
    FIELD(image_uuid).doc("The zone image."),
    FIELD(image_source)
        .omit_empty()
        .doc("Where to fetch the image if it is not already installed on the target host."),
    FIELD(ram_mb).doc("Memory in MiB."),
    FIELD(cpu_cap).doc("CPU cap, passed to the host's VM tool unchanged."),
    FIELD(quota_gb).doc("ZFS quota in GiB."),
    FIELD(delegate_dataset).defaulted().doc("Whether the zone gets a delegated dataset."),
    FIELD(nics).doc("The zone's NICs, in order."),
    FIELD(resolvers).defaulted().doc("DNS resolver addresses of the zone."),
    FIELD(customer_metadata)
        .defaulted()
        .secret()
        .doc("First-boot metadata, including the `user-script` key; built only by the first-boot "
             "metadata builders. The platform's metadata agent serves reads from inside the zone "
             "from this map only."),
    FIELD(internal_metadata)
        .defaulted()
        .doc("Attribution that must not be visible from inside the zone (legacy kept it "
             "guest-readable): the platform metadata agent serves in-zone GETs from "
             "`customer_metadata` only."));

namespace {

record::Array texts(const std::vector<std::string>& items) {
  return {items.begin(), items.end()};
}

// The map iterates in byte order of its keys, so equal metadata sets its keys in the same order
// each time.
record::Object metadata_object(const ZoneMetadata& metadata) {
  record::Object object;
  for (const auto& [key, value] : metadata) object.set(key, value);
  return object;
}

}  // namespace

// The interface, nic_tag, ip and primary keys are written even when empty or false; the rest
// depend on being set. The zephrun_port is not rendered, so the caller must already have put the
// realized link name into nic_tag: an empty nic_tag goes into the payload as an empty text.
record::Value nic_payload(const InfraZoneNic& nic) {
  record::Object object{{"interface", nic.interface},
                        {"nic_tag", nic.nic_tag},
                        {"ip", nic.ip},
                        {"primary", record::Value::boolean(nic.primary)}};
  if (nic.netmask) object.set("netmask", *nic.netmask);
  if (nic.gateway) object.set("gateway", *nic.gateway);
  if (nic.vlan_id) object.set("vlan_id", record::Value::natural(*nic.vlan_id));
  if (nic.mtu) object.set("mtu", record::Value::natural(*nic.mtu));
  if (nic.mac) object.set("mac", *nic.mac);
  // This tests whether the option is set, not what it holds. An explicit false is written as
  // false, while an unset option leaves the key out. The two flags below work the same way.
  if (nic.allow_ip_spoofing) {
    object.set("allow_ip_spoofing", record::Value::boolean(*nic.allow_ip_spoofing));
  }
  if (nic.allow_mac_spoofing) {
    object.set("allow_mac_spoofing", record::Value::boolean(*nic.allow_mac_spoofing));
  }
  if (nic.allow_restricted_traffic) {
    object.set("allow_restricted_traffic", record::Value::boolean(*nic.allow_restricted_traffic));
  }
  // An empty list means that no allow-list was given. Leaving the key out keeps that apart from a
  // list that allows nothing.
  if (!nic.allowed_ips.empty()) object.set("allowed_ips", texts(nic.allowed_ips));
  return object;
}

// Two parts of the specification do not appear in the result: image_source, which concerns
// fetching the image beforehand, and kind, which only decides the extra NIC key for a booter.
record::Value infra_zone_payload(const InfraZoneSpec& spec) {
  const bool booter = spec.kind == InfraZoneKind::Booter;
  record::Array nics;
  for (const auto& nic : spec.nics) {
    auto object = nic_payload(nic);
    // InfraZoneNic has no field for this key, so it is added here, after nic_payload has built the
    // object. It goes on every NIC of a booter zone and on no NIC of another kind.
    if (booter) object.set("allow_dhcp_spoofing", record::Value::boolean(true));
    nics.push_back(std::move(object));
  }

  // Two values are written twice: alias also becomes the host name, and ram_mb fills both ram and
  // max_physical_memory. A ram_mb of 4096 gives 4096 under both keys. Sizes pass through without
  // conversion, so memory stays in MiB and the quota in GiB.
  record::Object zone{{"uuid", spec.zone_uuid.to_string()},
                      {"brand", "morlek-minimal"},
                      {"image_uuid", spec.image_uuid.to_string()},
                      {"alias", spec.alias},
                      {"hostname", spec.alias},
                      {"delegate_dataset", record::Value::boolean(spec.delegate_dataset)},
                      {"ram", record::Value::natural(spec.ram_mb)},
                      {"max_physical_memory", record::Value::natural(spec.ram_mb)},
                      {"cpu_cap", record::Value::natural(spec.cpu_cap)},
                      {"quota", record::Value::natural(spec.quota_gb)},
                      {"nics", std::move(nics)}};
  if (!spec.resolvers.empty()) zone.set("resolvers", texts(spec.resolvers));
  // The values are copied as they stand, so the payload holds whatever secrets the map holds and
  // needs the same care in logs and error texts.
  if (!spec.customer_metadata.empty()) {
    zone.set("customer_metadata", metadata_object(spec.customer_metadata));
  }
  // This map keeps its own key because the metadata agent answers reads from inside the zone out
  // of customer_metadata. Merging the two would show the attribution to the zone.
  if (!spec.internal_metadata.empty()) {
    zone.set("internal_metadata", metadata_object(spec.internal_metadata));
  }
  return zone;
}

}  // namespace corvel::store
