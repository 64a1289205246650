/*
 * Reads disk descriptions from command-line text and refuses those that contradict themselves.
 * `parse_disk` collects its fields first and settles the type only after the last one, because
 * class, tier and replicas all bear on it and may come in any order. `parse_data_disk` reads a
 * narrower form whose type is fixed, and `merge` joins the results of both. The first field that
 * fails ends the parse with its error.
 */
#include "corvel-cli-core/disk_spec.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/byte_size.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cli {
namespace disk {

CORVEL_ENUM(Role, MEMBER(Boot, "boot"), MEMBER(Data, "data"));
CORVEL_ENUM(Type, MEMBER(Local, "local"), MEMBER(Replicated, "replicated"));
CORVEL_ENUM(Tier, MEMBER(Standard, "standard"), MEMBER(Performance, "performance"));
CORVEL_ENUM(StorageClass, MEMBER(Local, "local"), MEMBER(ReplicatedStandard, "replicated_standard"),
            MEMBER(ReplicatedPerformance, "replicated_performance"));

}  // namespace disk

CORVEL_RECORD(DiskSpec, omit_absent, FIELD(role), FIELD(type), FIELD(size_bytes), FIELD(replicas),
              FIELD(tier), FIELD(storage_class));

namespace {

using namespace disk;

Result<Type> parse_type(std::string_view value) {
  if (auto type = record::from_wire_name<Type>(value)) return *type;
  return fail("type {} is not local or replicated", quote(value));
}

Result<Tier> parse_tier(std::string_view value) {
  if (auto tier = record::from_wire_name<Tier>(value)) return *tier;
  return fail("tier {} is not performance or standard", quote(value));
}

Result<StorageClass> parse_class(std::string_view value) {
  if (auto storage_class = record::from_wire_name<StorageClass>(value)) return *storage_class;
  return fail("class {} is not local, replicated_standard or replicated_performance", quote(value));
}

Result<uint8_t> parse_replicas(std::string_view value) {
  if (auto count = parse_int<uint8_t>(value)) return count;
  return fail("replicas {} is not a number", quote(value));
}

// A class decides the type and must agree with a stated one; failing that the stated type holds,
// and failing that the presence of a tier or replica count means replicated. So
// `size=10GiB,tier=performance` is replicated and `size=10GiB` alone is local, while
// `class=local,type=replicated` fails.
Result<Type> settle_type(const DiskSpec& spec, std::optional<Type> stated) {
  bool has_replication = spec.tier || spec.replicas;
  Type type = stated.value_or(has_replication ? Type::Replicated : Type::Local);

  if (spec.storage_class) {
    type = spec.storage_class == StorageClass::Local ? Type::Local : Type::Replicated;
    if (stated && stated != type) {
      return fail("class={} is not type={}", *spec.storage_class, *stated);
    }
  }
  // Inference alone cannot lead here, since it picks replicated whenever these fields are set. It
  // takes a stated `type=local` or `class=local`, as in `class=local,replicas=2`.
  if (type == Type::Local && has_replication) {
    return fail("replicas and tier are for type=replicated");
  }
  return type;
}

}  // namespace

Result<DiskSpec> parse_disk(std::string_view text) {
  DiskSpec spec;
  std::optional<Type> stated_type;
  bool is_first = true;
  for (std::string_view field : split(text, ",")) {
    field = trim(field);
    // A field without `=` yields two empty halves, so it matches none of the keys below and
    // reaches the final error unless it is `boot` or the bare size.
    auto [key, value] = split_once(field, "=").value_or(Halves{});
    // Tested before the bare size, or a leading `boot` would be parsed as a number of bytes.
    if (field == "boot") {
      spec.role = Role::Boot;
    } else if (is_first && !field.contains('=')) {
      spec.role = Role::Boot;
      spec.size_bytes = TRY(parse_bytes(field));
    } else if (key == "size") {
      spec.size_bytes = TRY(parse_bytes(value));
    } else if (key == "type") {
      stated_type = TRY(parse_type(value));
    } else if (key == "tier") {
      spec.tier = TRY(parse_tier(value));
    } else if (key == "class") {
      spec.storage_class = TRY(parse_class(value));
    } else if (key == "replicas") {
      spec.replicas = TRY(parse_replicas(value));
    } else {
      return fail("{} is not boot, size=SIZE, type=T, class=C, replicas=N or tier=T", quote(field));
    }
    // Only the first field may be a bare size: `10GiB,type=local` is a boot disk, but `boot,10GiB`
    // fails and has to be written `boot,size=10GiB`.
    is_first = false;
  }

  // The role is data unless a field made it boot. A boot disk may go without a size, and
  // `size_bytes` then stays unset.
  if (spec.role == Role::Data && !spec.size_bytes) {
    return fail("a data disk needs size=SIZE; write boot for the boot disk");
  }
  spec.type = TRY(settle_type(spec, stated_type));
  return spec;
}

Result<DiskSpec> parse_data_disk(std::string_view text) {
  auto [size, rest] = split_once(text, ",").value_or(Halves{text, ""});
  // The role keeps its default, data. The type is fixed as replicated, so tier and replicas are
  // always allowed and `settle_type` is not needed.
  DiskSpec spec{.type = Type::Replicated, .size_bytes = TRY(parse_bytes(size))};

  for (std::string_view piece : split(rest, ",")) {
    auto [key, value] = split_once(piece, "=").value_or(Halves{});
    if (key == "tier") {
      spec.tier = TRY(parse_tier(value));
    } else if (key == "replicas") {
      spec.replicas = TRY(parse_replicas(value));
    } else if (!piece.empty()) {
      return fail("{} is not replicas=N or tier=T", quote(piece));
    }
  }
  return spec;
}

Result<std::vector<DiskSpec>> merge(std::span<const DiskSpec> disks,
                                    std::span<const DiskSpec> data_disks) {
  // Only the first list is counted, as `parse_data_disk` never makes a boot disk. Having no boot
  // disk at all is accepted.
  if (std::ranges::count(disks, Role::Boot, &DiskSpec::role) > 1) {
    return fail("give one boot --disk");
  }
  std::vector<DiskSpec> all(disks.begin(), disks.end());
  all.insert(all.end(), data_disks.begin(), data_disks.end());
  return all;
}

}  // namespace corvel::cli
