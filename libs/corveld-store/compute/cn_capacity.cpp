/*
 * Describes a compute node's reported hardware capacity to the record layer and tidies the error
 * text of failed image fetches. The tables fix the field names and document what each figure means
 * to placement. The one piece of logic, ImageSeedFailure::bounded, turns an agent's raw error into
 * a short text without control characters.
 */
#include "corveld-store/compute/cn_capacity.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(NumaNode, FIELD(node_id), FIELD(cores), FIELD(ram_mb));
CORVEL_RECORD(ZpoolCapacity, FIELD(name), FIELD(total_bytes), FIELD(free_bytes), FIELD(tier));

CORVEL_RECORD(
    ZpoolPropFingerprint,
    doc("The per-pool ZFS properties that the live-migration filter compares between source and "
        "target. Only the values that affect on-disk-format compatibility are here; "
        "performance-only knobs (`atime`, `sync` and the like) are out of scope."),
    FIELD(encryption)
        .doc("The pool's `zfs get encryption` value: \"off\", \"on\", "
             "\"aes-256-gcm\" and the like."),
    FIELD(compression)
        .doc("The pool's `zfs get compression` value: \"off\", \"lz4\", \"zstd\" and "
             "the like."),
    FIELD(recordsize_bytes)
        .doc("The pool's `zfs get recordsize` value in bytes (131072 for "
             "128K)."));

CORVEL_ENUM(DeviceKind, MEMBER(Gpu, "gpu"), MEMBER(SrIovVf, "sr-iov-vf"));
CORVEL_RECORD(DeviceCapacity, FIELD(kind), FIELD(model), FIELD(free_count));

// The table does not enforce the form of reason that it describes. That form comes from bounded(),
// which has to be called on a failure before it is kept.
CORVEL_RECORD(ImageSeedFailure,
              doc("An image a compute node was asked to hold and failed to fetch."),
              FIELD(image_id),
              FIELD(reason).doc("The agent's error, cut to at most 256 bytes (at a character "
                                "boundary), with each control character (U+0000 to U+001F, "
                                "U+007F to U+009F) replaced by a space."),
              FIELD(at).doc("When the agent last tried."));

CORVEL_RECORD(
    CnCapacity, exact_f32,
    doc("The structured hardware capacity that `corvelagent` reports for one compute node; "
        "written once at the agent's start and on hardware-change events."),
    FIELD(server_uuid), FIELD(cpu_cores_physical), FIELD(cpu_threads_logical),
    FIELD(numa_nodes).doc("The node's NUMA nodes; exactly one entry on a UMA machine."),
    FIELD(ram_total_mb),
    FIELD(ram_available_mb)
        .defaulted()
        .doc("Live, instantaneous available (not total) memory in MB, as the node itself reports "
             "it (kstat, `sysinfo`), refreshed with every capacity post. It does not depend on "
             "the ClickHouse metrics: it is the floor that the scorers fall back to during a "
             "metrics outage."),
    FIELD(cpu_utilization_pct)
        .defaulted()
        .doc("Live CPU utilisation over the last capacity interval, as a fraction from 0.0 to "
             "1.0 inclusive (not a percentage), as the node reports it (load average, kstat). "
             "The hot-right-now signal that does not depend on ClickHouse: the "
             "`score-avoid-hot-now` scorer falls back to it when the `cn-load-summary` rollup is "
             "stale or absent. 0.0 means that no utilisation figure is available."),
    FIELD(zpools), FIELD(nic_tags), FIELD(underlay), FIELD(devices),
    FIELD(platform_version)
        .doc("The node's Vesprix (illumos) platform identifier; it is what `min_platform` of "
             "the legacy placement rules is matched against."),
    FIELD(hvm_supported)
        .defaulted()
        .doc("Whether the node's CPU advertises hardware virtualisation."),
    FIELD(reported_at)
        .doc("The agent's clock when the record was last published. Staleness is judged "
             "against the agent heartbeat (the node's `last_seen`), not against this field: the "
             "agent re-reports only on hardware change, so an old `reported_at` beside a fresh "
             "heartbeat means the hardware is steady, not that the record is stale."),
    FIELD(vmm_protocol_version)
        .defaulted()
        .doc("The vmm-migrate wire protocol that the agent's userspace speaks, as a protocol "
             "name, a slash and a version number. Null until the agent reports its capability "
             "probe."),
    FIELD(tovrin_migrate_protocols)
        .defaulted()
        .doc("The migration stream versions that the node's Tovrin (the live-migration "
             "transport) sends and accepts, newest first. Empty until the agent reports them."),
    FIELD(cpu_features)
        .defaulted()
        .doc("The CPU's feature flags, for example `[\"vmx\", \"avx2\", \"sse4_2\", \"aes\"]`. "
             "Empty by default."),
    FIELD(tsc_offset_ns)
        .defaulted()
        .doc("The node's NTP-corrected clock offset from UTC, in nanoseconds. Null while the "
             "agent has not reported a probe."),
    FIELD(zpool_props)
        .defaulted()
        .doc("The ZFS on-disk-format property fingerprint of each zpool, keyed by pool name. "
             "Empty by default."),
    FIELD(cached_images)
        .defaulted()
        .doc("The images whose content this node holds (as the snapshot `zones/<id>@final`), at "
             "most `CN_CACHED_IMAGES_MAX` (256) of them. Placement prefers a node that holds the "
             "image, so that a gateway zone does not wait on a download. Empty for an agent that "
             "does not report it."),
    FIELD(image_seed_failures)
        .defaulted()
        .doc("The images this node was asked to hold and failed to fetch, at most "
             "`CN_IMAGE_SEED_FAILURES_MAX` (64) of them."));

// Works in two passes: it replaces the control characters, then cuts the text to the limit. It is
// callable on an rvalue alone, so a caller gives its failure up and goes on with the returned one.
// Text that is already clean and short comes back unchanged, and so does an empty one.
ImageSeedFailure ImageSeedFailure::bounded() && {
  std::string& text = reason;
  std::string cleaned;
  // The cleaned text is never longer than the input, so one reservation is enough.
  cleaned.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // In UTF-8, U+0080 to U+009F are encoded as the byte C2 followed by 80 to 9F, so both bytes
    // have to be looked at. C2 A0, the no-break space, is outside the range and is kept. The
    // length check prevents a read past the end when C2 is the last byte.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      cleaned += ' ';
      // Adds one when a two-byte control was matched, which skips its second byte; the loop's own
      // step passes the first. The bytes 61 C2 85 62 thus become "a b" with one space, not two.
      i += c1;
    } else {
      cleaned += text[i];
    }
  }
  // The limit applies to the cleaned text, since two-byte controls have shrunk to one byte by now
  // and more of the message may fit.
  if (cleaned.size() > IMAGE_SEED_REASON_MAX_BYTES) {
    // The byte at cut is the first one to be dropped. While it is a continuation byte (binary
    // 10xxxxxx), the cut would split a character, so it moves back to that character's lead byte.
    // With a limit of 256 and a three-byte character starting at 255, the cut goes from 256 to 255
    // and the whole character is dropped.
    size_t cut = IMAGE_SEED_REASON_MAX_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
    cleaned.resize(cut);
  }
  // The reference text names the member reason, so this stores the result in the object before it
  // is moved out.
  text = std::move(cleaned);
  return std::move(*this);
}

}  // namespace corvel::store
