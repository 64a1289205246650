/*
 * Describes the data of the layout tool to the record macros, with documentation for its types and
 * fields, and turns each kind of `LayoutError` into its message. The records follow the flow of a
 * request: the disks announced by a node and an operator's choice go in, and a `ProposedLayout`
 * comes out. The tests compare many of the message texts word for word, so a change of wording
 * shows up there.
 */
#include "corveld-disk-layout/types.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corveld_disk_layout::types {

// The quoted names also reach error texts through `wire_name`, so renaming one changes messages.
CORVEL_ENUM(
    LayoutKind,
    doc("A zpool layout keyword: exactly the keys of the node's layout tool's table. It has "
        "no catch-all variant: catch-alls serve responses that evolve, not the choice that "
        "an operator commits to build."),
    MEMBER(Single, "single"), MEMBER(Mirror, "mirror"), MEMBER(Raidz1, "raidz1"),
    MEMBER(Raidz2, "raidz2"), MEMBER(Raidz3, "raidz3"));

// `bytes_of` multiplies the floored size back, so a disk of 960.7 GB counts as 960,000,000,000
// bytes and the proposed capacity can come out slightly low.
CORVEL_RECORD(
    DiskInfo,
    doc("One disk that a node announced in its sysinfo. A lossy view of what the layout tool "
        "sees: there is no solid-state, removable or mount signal, so every disk counts as "
        "spinning, non-removable and unmounted. A proposal made from it is advisory and "
        "best-effort; the tool on the node is authoritative, and only the choice that the operator "
        "confirms is built."),
    FIELD(name).doc("The disk's name, the key of its entry in sysinfo's `Disks`."),
    FIELD(size_gb).doc(
        "Exactly sysinfo's `Size in GB` (decimal GB, floored). Sub-GB precision is lost here, so a "
        "disk within a class boundary can bucket differently than it would on the CN, where "
        "`skelvar` sees the exact byte size."));

// With 8 disks and Raidz1, `spares` of 0 gives width 4 over all disks, whereas absent spares give
// width 3 and 2 spares. `validate` does not read `compression`, so that member has no effect on a
// proposal.
CORVEL_RECORD(
    DiskLayoutChoice,
    doc("An operator's explicit, recorded pool layout. `layout` is required; the other members "
        "map one to one onto the layout tool's flags. A fixed spare count of zero differs from "
        "automatic spares and travels unchanged end to end."),
    FIELD(layout).doc("The keyword: the tool's positional argument."),
    FIELD(width).defaulted().doc("Fixed vdev width (`-w`); absent lets the tool pick."),
    FIELD(spares).defaulted().doc(
        "Fixed hot-spare count (`-s`); 0 is a fixed pool with no spares, absent means automatic "
        "spares."),
    FIELD(exclude).defaulted().doc(
        "Disk names kept out of the pool (`-e`); one entry may hold several names separated by "
        "commas."),
    FIELD(cache).defaulted().doc("The L2ARC cache assignment; false disables it (`-c`)."),
    FIELD(compression)
        .defaulted()
        .doc("zpool compression property (`lz4` | `zstd` | `off`); `None` = pool default. A "
             "dataset property, not part of the skelvar topology."));

// The vdevs are not marked off in `storage_disks`: each consecutive run of `width` names is one
// vdev, and the list's length is a multiple of `width`. A disk can be missing from all the lists,
// such as the tail left by a fixed width, the other disks of a single pool, or the smaller groups
// when the cache is off.
CORVEL_RECORD(
    ProposedLayout,
    doc("The layout that both `propose` and `validate` give, and that the setup-layout preview "
        "carries: the keyword with its width, spare count, disk roles and usable capacity. The "
        "split into storage, cache and log roles is advisory; only the keyword, width and spare "
        "count are passed to the node explicitly, and so bind the pool that it builds."),
    FIELD(layout), FIELD(width), FIELD(spares),
    FIELD(storage_disks).doc("vdev members, ascending by size then name."),
    FIELD(spare_disks).doc("The tail (largest) disks reserved as hot spares."),
    FIELD(cache_disks)
        .doc("L2ARC: every smaller size class, when cache is enabled. Advisory: the CN picks the "
             "real cache devices, which differ on a node with SSDs."),
    FIELD(slog_disks)
        .doc("Always empty in this port: a slog is only cut from SSDs and sysinfo has no SSD "
             "signal. The on-CN `skelvar` may still cut one on a real SSD node."),
    FIELD(capacity_bytes));

std::string LayoutError::message() const {
  // `std::visit` needs an overload for each alternative of `kind`, so a new kind of error without
  // a text here does not compile.
  struct Text {
    std::string operator()(const NoStorage&) const { return "no primary storage disks available"; }
    std::string operator()(const TooManySpares& e) const {
      return fmt::format("too many spares ({}) for this disk configuration", e.spares);
    }
    std::string operator()(const InvalidSpareCount& e) const {
      return fmt::format("invalid number of spares ({}) for this disk configuration", e.spares);
    }
    std::string operator()(const SingleWithSpares&) const {
      return "spares are not allowed for a single disk pool";
    }
    // Comes from `validate` before the keyword or the disks are looked at, hence no mention of
    // either.
    std::string operator()(const InvalidWidth& e) const {
      return fmt::format("invalid width: {}", e.width);
    }
    std::string operator()(const MirrorTooFewDisks&) const {
      return "at least 2 disks are required for mirroring";
    }
    std::string operator()(const InvalidSpares& e) const {
      return fmt::format("{} is an invalid number of spares for {} disks", e.spares, e.disks);
    }
    // `disks` is the number left after fixed spares: 6 disks with 2 spares at width 5 report 4.
    std::string operator()(const InvalidMirrorWidth& e) const {
      return fmt::format("{} is an invalid width for mirroring and {} disks", e.width, e.disks);
    }
    std::string operator()(const InvalidRaidzWidth& e) const {
      return fmt::format("{} is an invalid width for {} and {} disks (min: {}, default max: {})",
                         e.width, e.name, e.disks, e.minimum, e.maximum);
    }
    std::string operator()(const InvalidWidthForSpares& e) const {
      return fmt::format("{} is an invalid width for {} and {} spares", e.width, e.name, e.spares);
    }
    // Means that no width in the range divides the disks left by a fixed spare count; `NoLayout`
    // means that fewer disks remain than the minimum width.
    std::string operator()(const NoLayoutWithSpares& e) const {
      return fmt::format("no acceptable {} layout is possible with {} disks and {} spare{}", e.name,
                         e.disks, e.spares, e.spares == 1 ? "" : "s");
    }
    std::string operator()(const NoLayout& e) const {
      return fmt::format("no acceptable {} layout is possible with {} disks", e.name, e.disks);
    }
    std::string operator()(const ShortVdev& e) const {
      return fmt::format(
          "a {} vdev needs at least {} disks, but {} disks with {} spare(s) at width {} leaves a "
          "{}-disk vdev",
          e.keyword, e.minimum, e.disks, e.spares, e.width, e.smallest);
    }
  };
  return std::visit(Text{}, kind);
}

}  // namespace corveld_disk_layout::types
