/*
 * Describes a zone's static configuration, its current generation and its full record snapshot to
 * the record layer, without logic of its own. The generation links the parts: comparing a
 * snapshot's number with the zone's tells whether the snapshot is still current.
 */
#include "corveld-store/net/dns_zones.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(DnsNameserver,
              doc("One nameserver of the zone: its host label and the external address that the "
                  "parent zone's glue points at."),
              FIELD(label).doc("The host label under the zone, such as \"ns0\"."), FIELD(address));

CORVEL_RECORD(
    DnsZoneAcme, doc("The ACME issuance settings of a zone, present when issuance is on."),
    FIELD(directory_url)
        .doc("The resolved URL of the ACME directory; shorthands are resolved on import."),
    FIELD(contact).doc("The ACME account contact, a \"mailto:\" URL."));

CORVEL_RECORD(
    DnsZoneConfig,
    doc("The static configuration of one zone, taken from the answers at genesis. Its "
        "records are stored apart, and the zone's generation covers both."),
    FIELD(name).doc("The zone apex, fully qualified without a trailing dot; the zone's key."),
    FIELD(nameservers).doc("The nameservers in the answers' order, \"ns0\" first."),
    FIELD(acme).doc("Absent when issuance is off: the zone is still served and its "
                    "delegation verified, but no certificates are issued."));

// The generation has 64 bits, while the serial of an SOA record has 32, so code that makes the
// serial from it has to narrow it.
CORVEL_RECORD(DnsZone, doc("A zone's configuration with its current generation."), FIELD(config),
              FIELD(generation)
                  .doc("Grows with every change to the zone's configuration or records; the cursor "
                       "of the record feed and the SOA serial."));

// Each record keeps its visibility, so the receiver can apply `served_in` to it. Nameservers and
// ACME settings are not included; they come with `DnsZone`.
CORVEL_RECORD(DnsZoneSnapshot,
              doc("Every record of a zone, of all sources and visibilities, at one generation; "
                  "filtering by view is the serving side's."),
              FIELD(zone).doc("The zone apex as a fully qualified name."), FIELD(generation),
              FIELD(records));

}  // namespace corvel::store
