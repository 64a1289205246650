/*
 * Lists the fields of the hardware report's record types, from the identity down to a single log
 * event, for the record library. A member with an underscore in its name is given a camel-case
 * one, so service_tag becomes serviceTag, and a member without one keeps its own. The larger
 * records hold the smaller: the report contains the chassis, which contains the watchdog. A new
 * member needs its entry here as well as in its struct.
 */
#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

#include "corvel-record/table.hpp"

namespace corvel::cn_platform {

CORVEL_RECORD(Identity, FIELD(model), FIELD(form_factor).named("formFactor"),
              FIELD(service_tag).named("serviceTag"), FIELD(board_serial).named("boardSerial"),
              FIELD(board_part).named("boardPart"), FIELD(mfg),
              FIELD(product_id).named("productId"), FIELD(bios), FIELD(bmc_name).named("bmcName"),
              FIELD(bmc_firmware).named("bmcFirmware"), FIELD(bmc_aux_fw).named("bmcAuxFw"),
              FIELD(ipmi_version).named("ipmiVersion"), FIELD(sdr_records).named("sdrRecords"),
              FIELD(idrac_url).named("idracUrl"), FIELD(access));
CORVEL_RECORD(Thresholds, FIELD(lnr), FIELD(lcr), FIELD(lnc), FIELD(unc), FIELD(ucr), FIELD(unr));
// Other code finds sensors by role, not by name: build_psus looks for "psu1v" and "psu1a", and
// collect_fresh for "power".
CORVEL_RECORD(ThresholdSensor, FIELD(name), FIELD(role), FIELD(kind), FIELD(entity), FIELD(value),
              FIELD(unit), FIELD(status), FIELD(th), FIELD(trend));
CORVEL_RECORD(DiscreteSensor, FIELD(group), FIELD(name), FIELD(state), FIELD(detail));
// From build_psus, id is the slot, 1 or 2, and label is "PS1" or "PS2". The watts are volts times
// amps, rounded, not a reading of their own.
CORVEL_RECORD(Psu, FIELD(id), FIELD(label), FIELD(model), FIELD(rated), FIELD(volts), FIELD(amps),
              FIELD(watts), FIELD(status));
CORVEL_RECORD(PowerWindow, FIELD(avg), FIELD(max), FIELD(min));
CORVEL_RECORD(PowerHistory, FIELD(minute), FIELD(hour), FIELD(day), FIELD(week));
CORVEL_RECORD(PowerCap, FIELD(supported), FIELD(enabled), FIELD(limit_w).named("limitW"),
              FIELD(note));
// collect_fresh sets the history and the cumulative and peak values on a Dell machine alone;
// history is also marked omit_empty.
CORVEL_RECORD(Power, FIELD(instantaneous), FIELD(min), FIELD(max), FIELD(avg), FIELD(period),
              FIELD(cumulative_kwh).named("cumulativeKwh"),
              FIELD(cumulative_since).named("cumulativeSince"), FIELD(peak_w).named("peakW"),
              FIELD(peak_wat).named("peakWat"), FIELD(peak_a).named("peakA"),
              FIELD(peak_aat).named("peakAat"), FIELD(psus), FIELD(history).omit_empty(),
              FIELD(cap));
CORVEL_RECORD(ChassisFaults, FIELD(power_overload).named("powerOverload"),
              FIELD(main_power_fault).named("mainPowerFault"),
              FIELD(cooling_fault).named("coolingFault"), FIELD(drive_fault).named("driveFault"));
CORVEL_RECORD(BootOverride, FIELD(device), FIELD(persistence), FIELD(mode));
CORVEL_RECORD(Watchdog, FIELD(present), FIELD(running), FIELD(action),
              FIELD(action_options).named("actionOptions"), FIELD(countdown));
// The watchdog comes from a subcommand of its own, so it can lack data while the rest of the
// chassis is filled in.
CORVEL_RECORD(Chassis, FIELD(power), FIELD(restore_policy).named("restorePolicy"),
              FIELD(restore_options).named("restoreOptions"), FIELD(intrusion),
              FIELD(last_power_event).named("lastPowerEvent"), FIELD(faults),
              FIELD(boot_override).named("bootOverride"), FIELD(boot_options).named("bootOptions"),
              FIELD(identify_led).named("identifyLed"), FIELD(watchdog));
// nic_mode is set apart from the other network fields: on a Dell machine from its own subcommand,
// or "dedicated" without an answer, and elsewhere as a fixed text.
CORVEL_RECORD(BmcNet, FIELD(ip_source).named("ipSource"), FIELD(ip), FIELD(mask), FIELD(mac),
              FIELD(gateway), FIELD(vlan), FIELD(nic_mode).named("nicMode"));
CORVEL_RECORD(BmcUser, FIELD(id), FIELD(name), FIELD(priv), FIELD(enabled));
CORVEL_RECORD(Sol, FIELD(enabled), FIELD(bitrate), FIELD(payload_port).named("payloadPort"),
              FIELD(priv), FIELD(encryption));
CORVEL_RECORD(PostureFinding, FIELD(severity), FIELD(title), FIELD(detail), FIELD(fix));
// The community string is the one field in these tables marked secret, and the mark has to stay
// with it if the field is renamed or moved.
CORVEL_RECORD(Bmc, FIELD(net), FIELD(selftest), FIELD(users), FIELD(max_users).named("maxUsers"),
              FIELD(enabled_users).named("enabledUsers"), FIELD(sol),
              FIELD(snmp_community).named("snmpCommunity").secret(),
              FIELD(auth_type).named("authType"), FIELD(cipher_suites).named("cipherSuites"),
              FIELD(posture));
// The kind decides how a device is used: "psu" supplies the power supply models, if present is
// set, and the first "mainboard" supplies the board's serial and part.
CORVEL_RECORD(FruDevice, FIELD(id), FIELD(device), FIELD(kind), FIELD(model), FIELD(serial),
              FIELD(part), FIELD(mfg), FIELD(date), FIELD(present));
CORVEL_RECORD(NicMac, FIELD(port), FIELD(mac), FIELD(enabled), FIELD(bmc));
CORVEL_RECORD(SelEvent, FIELD(id), FIELD(ts), FIELD(source), FIELD(desc), FIELD(dir), FIELD(sev),
              FIELD(reading), FIELD(threshold));
// sel holds at most 25 events while sel_total comes from "sel info", so the total can exceed the
// length of the list.
CORVEL_RECORD(HardwareReport, FIELD(vendor), FIELD(identity), FIELD(sensors), FIELD(discrete),
              FIELD(power), FIELD(chassis), FIELD(bmc), FIELD(fru), FIELD(nics).omit_empty(),
              FIELD(sel_total).named("selTotal"), FIELD(sel_pct_used).named("selPctUsed"),
              FIELD(sel_cap).named("selCap"), FIELD(sel));

}  // namespace corvel::cn_platform
