/*
 * Binds the create payload's structs to the record reader: each table lists the members a JSON
 * document may fill, and reading the whole payload walks these tables. The NIC and disk tables
 * serve the elements of the payload's two lists. The order of a table is part of the input format,
 * because the array form of a record is matched by position.
 */
#include "corveld-quarn/payload.hpp"

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::quarn {

// Every member but `brand` is defaulted, so that an array form may end after any of them.
CORVEL_RECORD(DiskPayload, FIELD(uuid).defaulted(), FIELD(path).defaulted(),
              FIELD(model).defaulted(), FIELD(media).defaulted(), FIELD(boot).defaulted(),
              FIELD(size).defaulted(), FIELD(image_uuid).defaulted(), FIELD(image_size).defaulted(),
              FIELD(compression).defaulted(), FIELD(block_size).defaulted(),
              FIELD(refreservation).defaulted(), FIELD(pci_slot).defaulted(),
              FIELD(nocreate).defaulted());

// A new member belongs at the end: put in the middle, it would shift the meaning of every later
// position in array forms already in use. The struct and this table have to change together.
CORVEL_RECORD(NicPayload, FIELD(mac).defaulted(), FIELD(interface).also("physical").defaulted(),
              FIELD(nic_tag).defaulted(), FIELD(vlan_id).defaulted(), FIELD(ips).defaulted(),
              FIELD(ip).defaulted(), FIELD(netmask).defaulted(), FIELD(gateways).defaulted(),
              FIELD(gateway).defaulted(), FIELD(primary).defaulted(), FIELD(model).defaulted(),
              FIELD(mtu).defaulted(), FIELD(allow_ip_spoofing).defaulted(),
              FIELD(allow_mac_spoofing).defaulted(), FIELD(allow_dhcp_spoofing).defaulted(),
              FIELD(allow_restricted_traffic).defaulted(),
              FIELD(allow_unfiltered_promisc).defaulted(), FIELD(allowed_ips).defaulted());

// `brand` is third and has no default, so an array form needs at least three elements, while an
// object may give `brand` alone. The second names of `add_nics` and `add_disks` lead to the same
// members, so later code looks in one place.
CORVEL_RECORD(
    QuarnCreatePayload, FIELD(uuid).defaulted(), FIELD(zonename).defaulted(), FIELD(brand),
    FIELD(image_uuid).defaulted(), FIELD(alias).defaulted(), FIELD(hostname).defaulted(),
    FIELD(dns_domain).defaulted(), FIELD(owner_uuid).defaulted(), FIELD(billing_id).defaulted(),
    FIELD(autoboot).defaulted(), FIELD(zpool).defaulted(), FIELD(quota).defaulted(),
    FIELD(cpu_cap).defaulted(), FIELD(cpu_shares).defaulted(), FIELD(zfs_io_priority).defaulted(),
    FIELD(max_lwps).defaulted(), FIELD(max_msg_ids).defaulted(), FIELD(max_sem_ids).defaulted(),
    FIELD(max_shm_ids).defaulted(), FIELD(max_shm_memory).defaulted(),
    FIELD(max_physical_memory).defaulted(), FIELD(max_locked_memory).defaulted(),
    FIELD(max_swap).defaulted(), FIELD(tmpfs).defaulted(), FIELD(ram).defaulted(),
    FIELD(vcpus).defaulted(), FIELD(bootrom).defaulted(), FIELD(flexible_disk_size).defaulted(),
    FIELD(resolvers).defaulted(), FIELD(routes).defaulted(), FIELD(maintain_resolvers).defaulted(),
    FIELD(firewall_enabled).defaulted(), FIELD(do_not_inventory).defaulted(),
    FIELD(delegate_dataset).defaulted(), FIELD(indestructible_zoneroot).defaulted(),
    FIELD(indestructible_delegated).defaulted(), FIELD(limit_priv).defaulted(),
    FIELD(kiplo_exec_timeout).defaulted(), FIELD(customer_metadata).defaulted(),
    FIELD(internal_metadata).defaulted(), FIELD(tags).defaulted(),
    FIELD(add_nics).also("nics").defaulted(), FIELD(add_disks).also("disks").defaulted(),
    FIELD(bhyve_extra_opts).defaulted(), FIELD(create_only).defaulted(), FIELD(nowait).defaulted());

// Success says only that the form was right: a brand nobody knows or a malformed address text
// passes here and is left to `normalize`.
Result<QuarnCreatePayload> QuarnCreatePayload::from_json_slice(std::string_view bytes) {
  return record::from_json<QuarnCreatePayload>(bytes);
}

}  // namespace corvel::quarn
