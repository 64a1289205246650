/*
 * Describes the boot records of admin-network MACs to the record layer and holds the rules that
 * move a record through its states. A discovery report creates it as discovered and an
 * authorisation makes it enrolling; then either an operator's update with a server uuid or a
 * completed setup enrolls it, and reactivation brings a decommissioned one back to discovered. The
 * functions change just the record passed in, so loading, saving and index upkeep stay with the
 * caller. check_boot_update has to run before apply_boot_update, which does not repeat its checks.
 */
#include "corveld-store/compute/boot_record.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/platform_image.hpp"

namespace corvel::store {

CORVEL_ENUM(BootState, doc("Enrollment lifecycle of a netboot MAC."),
            MEMBER(Discovered, "discovered"), MEMBER(Enrolling, "enrolling"),
            MEMBER(Enrolled, "enrolled"), MEMBER(Decommissioned, "decommissioned"));

CORVEL_ENUM(BootMode, doc("Per-node boot override, orthogonal to `BootState`."),
            MEMBER(Normal, "normal"), MEMBER(Rescue, "rescue"));

CORVEL_RECORD(BootProvenance,
              doc("What was captured about a node when its MAC was discovered, from the DHCP "
                  "relay-agent information (option 82) or from Redfish."),
              FIELD(rack), FIELD(port), FIELD(service_tag));

CORVEL_RECORD(
    BootRecord, doc("The boot identity of one admin-network MAC."),
    FIELD(mac).doc("The MAC in the canonical lower-case colon form, as `canonical_mac` gives it."),
    FIELD(state), FIELD(server_uuid), FIELD(assigned_pi), FIELD(kernel_args).defaulted(),
    FIELD(networking), FIELD(address), FIELD(boot_mode).defaulted(), FIELD(discovered_at),
    FIELD(rack), FIELD(port), FIELD(service_tag), FIELD(last_boot_at), FIELD(last_pi_booted),
    FIELD(root_shadow)
        .omit_empty()
        .secret()
        .doc("The crypt hash of the CN's root password. The booter passes it as the boot "
             "property `root_shadow` (`-B root_shadow=` and the hash) on a `normal` boot of an "
             "`enrolled` node, and the platform's `jarnvik-config` writes it into "
             "`/etc/shadow`. It is filled only into the reply to the booter's per-MAC fetch "
             "(`cn_boot_view`), from the root-password hash stored for the CN: the stored "
             "record never carries it, and the boot-record listing never fills it."));

CORVEL_RECORD(
    BootRecordUpdate,
    doc("The operator's update payload of a boot record. An absent field leaves the "
        "record's value unchanged; in this version no field can be cleared."),
    FIELD(assigned_pi), FIELD(kernel_args), FIELD(networking), FIELD(address),
    FIELD(server_uuid)
        .doc("Setting it performs the change from `enrolling` to `enrolled` atomically; an "
             "update that sets it on a record in any other state is refused."));

// An absent stamp passes, so an update that leaves assigned_pi alone is not refused for it.
Result<> check_pi_stamp(const std::optional<std::string>& stamp) {
  if (stamp && !valid_pi_stamp(*stamp)) return conflict("invalid PI stamp {}", quote(*stamp));
  return {};
}

Result<> check_boot_update(const BootRecordUpdate& update) {
  // A default-constructed Uuid is the nil one. Binding it would enroll the record to no real node,
  // so it is refused before the record is looked at.
  if (update.server_uuid && *update.server_uuid == Uuid{}) {
    return conflict("server_uuid must not be nil");
  }
  return check_pi_stamp(update.assigned_pi);
}

// Every refusal comes before the first write, which is what leaves the record untouched on
// failure. Keep new checks above the assignments.
Result<> apply_boot_update(BootRecord& record, const BootRecordUpdate& update,
                           const std::string* bound_mac) {
  if (update.server_uuid) {
    if (record.state != BootState::Enrolling) {
      return conflict("cn_boot {} must be enrolling to bind a server_uuid", record.mac);
    }
    // A null bound_mac means that no MAC holds the uuid yet. When the holder is this same record's
    // MAC, the binding goes through.
    if (bound_mac && *bound_mac != record.mac) {
      return conflict("server_uuid {} is already bound to another mac", *update.server_uuid);
    }
  } else if (record.state == BootState::Decommissioned) {
    // Reached just for updates without a server uuid; one that carries it was already refused
    // above, since a decommissioned record is not enrolling.
    return conflict("cn_boot {} is decommissioned", record.mac);
  }
  if (update.server_uuid) {
    record.server_uuid = update.server_uuid;
    record.state = BootState::Enrolled;
  }
  if (update.assigned_pi) record.assigned_pi = update.assigned_pi;
  // The record holds a plain list, not an optional, so the given list is copied over the whole old
  // one and nothing is appended.
  if (update.kernel_args) record.kernel_args = *update.kernel_args;
  if (update.networking) record.networking = update.networking;
  if (update.address) record.address = update.address;
  return {};
}

BootRecord discovered_boot_record(std::string mac, const BootProvenance& provenance, Time now) {
  return {.mac = std::move(mac),
          .state = BootState::Discovered,
          .discovered_at = now,
          .rack = provenance.rack,
          .port = provenance.port,
          .service_tag = provenance.service_tag};
}

// A value missing from the later report keeps the earlier one: a record with rack r1 and port 7
// that gets a report with port 9 alone ends with r1 and 9.
void refresh_provenance(BootRecord& record, const BootProvenance& provenance) {
  if (provenance.rack) record.rack = provenance.rack;
  if (provenance.port) record.port = provenance.port;
  if (provenance.service_tag) record.service_tag = provenance.service_tag;
}

Result<> authorize_boot(BootRecord& record) {
  switch (record.state) {
    case BootState::Discovered:
      record.state = BootState::Enrolling;
      return {};
    case BootState::Enrolling:
      // Repeating an authorisation succeeds without a change, so an operator's retry does no harm.
      return {};
    case BootState::Enrolled:
      return conflict("cn_boot {} is already enrolled", record.mac);
    case BootState::Decommissioned:
      break;
  }
  return conflict("cn_boot {} is decommissioned", record.mac);
}

// Returns false instead of an error, so the caller decides what a record in another state means.
// The three fields change together or not at all.
bool enroll_for_server(BootRecord& record, const Uuid& server, const std::string& pi) {
  if (record.state != BootState::Enrolling) return false;
  record.state = BootState::Enrolled;
  record.server_uuid = server;
  record.assigned_pi = pi;
  return true;
}

Result<> reactivate_boot(BootRecord& record) {
  if (record.state == BootState::Enrolling || record.state == BootState::Enrolled) {
    return conflict("cn_boot {} is active ({}); decommission it before reactivating", record.mac,
                    record.state == BootState::Enrolling ? "Enrolling" : "Enrolled");
  }
  if (record.state == BootState::Decommissioned) {
    record.state = BootState::Discovered;
    // The old binding must go, or the record would stand as discovered while still naming a
    // server. The other fields, such as assigned_pi and networking, are kept.
    record.server_uuid.reset();
  }
  return {};
}

}  // namespace corvel::store
