/*
 * Turns specs for pools, datasets and pool properties into zpool and zfs argument lists, and into
 * change sets. The argument builders work from the spec alone; the `plan` methods read the live
 * state through `host`, record what differs, and change the host only when `apply` is set. Pools
 * and datasets share one plan that looks at presence only, while a property is compared by value
 * and read back after it is set. Teardown records noops here and removes nothing.
 */
#include "host-resources/resources/zfs.hpp"

#include <algorithm>
#include <functional>

#include "corvel-base/text.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;

// Each device of a stripe is a top-level vdev of its own, so a lone stripe passes only with
// exactly one device. One raidz2 passes, two mirrors pass, a mirror beside a raidz1 does not. An
// empty vdev list would pass `all_of`, so the caller rejects it first.
bool may_boot(const ZpoolSpec& spec) {
  if (!spec.spares.empty()) return false;
  if (spec.vdevs.size() == 1)
    return spec.vdevs[0].kind != "stripe" || spec.vdevs[0].devices.size() == 1;
  return std::ranges::all_of(spec.vdevs, [](const auto& vdev) { return vdev.kind == "mirror"; });
}

/// The existence of a pool or dataset, and its creation when it is missing.
Result<std::vector<ChangeSet>> existence_plan(ChangeSet set, bool teardown, bool apply,
                                              const std::string& name, bool exists,
                                              const std::function<Result<>()>& create) {
  // Teardown is decided before existence, so that a missing pool or dataset is not created on the
  // way down.
  if (teardown) {
    set.push(Change::noop(exists ? "kept" : "absent", name));
  } else if (exists) {
    set.push(Change::noop("exists", name));
  } else {
    set.push(Change::create("exists", name));
    if (apply) TRY(create());
  }
  return std::vector{std::move(set)};
}

}  // namespace

// Options come first and the name last, as zfs expects its operand. A volume of 10240 MiB with
// 8192-byte blocks named zones/v gives `create -V 10240m -b 8192 zones/v`; without a volume only
// the `-o` pairs stand between.
std::vector<std::string> zfs_create_args(const DatasetSpec& spec) {
  std::vector<std::string> args = {"create"};
  if (spec.volume) {
    args.insert(args.end(), {"-V", fmt::format("{}m", spec.volume->size_mib), "-b",
                             fmt::format("{}", spec.volume->block_size)});
  }
  for (const auto& [name, value] : spec.properties)
    args.insert(args.end(), {"-o", fmt::format("{}={}", name, value)});
  args.push_back(spec.name);
  return args;
}

Result<std::vector<std::string>> vdev_args(std::string_view pool, const ZpoolVdev& vdev) {
  if (vdev.devices.empty()) return fail("a {} vdev of pool {} has no devices", vdev.kind, pool);
  std::vector<std::string> args;
  // zpool has no keyword for a stripe: its devices are listed bare. A mirror of a and b gives
  // `mirror a b`, a stripe of a gives just `a`.
  if (vdev.kind == "mirror" || vdev.kind == "raidz1" || vdev.kind == "raidz2" ||
      vdev.kind == "raidz3")
    args.push_back(vdev.kind);
  else if (vdev.kind != "stripe")
    return fail("pool {} has a vdev of unknown kind {:?}", pool, vdev.kind);
  args.insert(args.end(), vdev.devices.begin(), vdev.devices.end());
  return args;
}

Result<std::vector<std::vector<std::string>>> zpool_create_commands(const ZpoolSpec& spec) {
  if (spec.vdevs.empty()) return fail("pool {} has no vdevs", spec.name);
  if (spec.bootable && !may_boot(spec))
    return fail("bootable pool {} must be one top-level vdev or only mirrors, without spares",
                spec.name);

  std::vector<std::string> create = {"create", "-f"};
  if (spec.bootable) create.emplace_back("-B");
  for (const auto& [name, value] : spec.fs_properties)
    create.insert(create.end(), {"-O", fmt::format("{}={}", name, value)});
  create.push_back(spec.name);

  // Holds only the "add" lines during the loop, because the creation line keeps growing until the
  // spares are in.
  std::vector<std::vector<std::string>> lines;
  for (size_t i = 0; i < spec.vdevs.size(); ++i) {
    const auto vdev = TRY(vdev_args(spec.name, spec.vdevs[i]));
    // A bootable pool is created with its first vdev alone and grows by one command per further
    // mirror: mirrors a b and c d in pool p give `create -f -B p mirror a b`, then `add -f p
    // mirror c d`. Otherwise all the vdevs join the one creation line.
    if (i == 0 || !spec.bootable) {
      create.insert(create.end(), vdev.begin(), vdev.end());
      continue;
    }
    std::vector<std::string> add = {"add", "-f", spec.name};
    add.insert(add.end(), vdev.begin(), vdev.end());
    lines.push_back(std::move(add));
  }
  // The `spare` keyword starts a group of its own, so it has to follow the last vdev. A bootable
  // pool with spares was already refused above.
  if (!spec.spares.empty()) {
    create.emplace_back("spare");
    create.insert(create.end(), spec.spares.begin(), spec.spares.end());
  }
  // The creation goes to the front, since the "add" lines need the pool to exist.
  lines.insert(lines.begin(), std::move(create));
  return lines;
}

Result<std::vector<ChangeSet>> ZpoolResource::plan(bool teardown, bool apply,
                                                   std::span<const ChangeSet>) const {
  // Run for its errors only; the commands are dropped. A malformed layout thus fails a dry run, a
  // teardown and a pool that already exists, before the host is asked anything.
  TRY(zpool_create_commands(spec));
  auto set = ChangeSet::for_resource("zpool", spec.name, teardown);
  const bool exists = TRY(host->pool_exists(spec.name));
  return existence_plan(std::move(set), teardown, apply, spec.name, exists,
                        [&] { return host->pool_create(spec); });
}

Result<std::vector<ChangeSet>> DatasetResource::plan(bool teardown, bool apply,
                                                     std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("dataset", spec.name, teardown);
  const bool exists = TRY(host->dataset_exists(spec.name));
  return existence_plan(std::move(set), teardown, apply, spec.name, exists,
                        [&] { return host->dataset_create(spec); });
}

Result<std::vector<ChangeSet>> PoolPropertyResource::plan(bool teardown, bool apply,
                                                          std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("zpool-property", label, teardown);
  const auto current = TRY(host->pool_property(pool, property));
  if (teardown) {
    set.push(Change::noop("kept", current));
    return std::vector{std::move(set)};
  }
  // Compared as text, so `value` has to be spelled the way the host reports it.
  if (current == value) {
    set.push(Change::noop(property, current));
    return std::vector{std::move(set)};
  }
  set.push(Change::update(property, current, value));
  if (apply) {
    TRY(host->pool_set_property(pool, property, value));
    // Read again because a set that reports success is not taken as proof: any other value
    // afterwards is a failure.
    const auto now = TRY(host->pool_property(pool, property));
    if (now != value) return fail("zpool set {}={} {} left it {}", property, value, pool, now);
  }
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
