/*
 * Builds and checks the packages of a silo's catalog and words the refusals. A request is turned
 * into a full package, with the types of its default disks settled, and validation runs on that
 * package, so it judges the values as they would be stored. Neither step calls the other:
 * from_request refuses nothing, and the caller has to run validate on the result. The version
 * comes from the caller too, with next_package_version giving the successor of the highest one. A
 * validation error carries its case next to the text, so that a caller can tell refusals apart
 * without reading the message.
 */
#include "corveld-store/compute/package.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/instance_disks.hpp"

namespace corvel::store {

// Shared by the Unknown member of both class enums, and undefined after the second so that the
// name does not reach the code below.
#define NOT_SETTABLE                                                                           \
  "Not settable: rejected on package create and update. It exists only so a row written by a " \
  "newer version stays readable here, and a row carrying it can be read but neither "          \
  "provisioned from nor rewritten."

CORVEL_ENUM(
    PackageKind, doc("What a [`Package`] sizes."),
    MEMBER(Vm, "vm").doc("An instance created through the instance API."),
    MEMBER(Sandbox, "sandbox").doc("A sandbox. Sandboxes are sized only by packages of this kind."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .no_cli()
        .doc("A kind this server does not know; every name it does not know reads as "
             "this value."));

CORVEL_ENUM(CpuClass,
            doc("The class of CPU a package sells: the ask side, what a customer bought. It is "
                "recorded on the package and on every instance made from it, so that nothing "
                "downstream needs a catalog lookup to know what was sold. `generic` is the only "
                "class that can be sold today; the field is present from the first row written, "
                "because packages are immutable and a package minted without it could never "
                "gain one."),
            MEMBER(Generic, "generic").doc("No particular CPU requirement; places anywhere."),
            MEMBER(Unknown, "unknown").catch_all().doc(NOT_SETTABLE));

CORVEL_ENUM(DiskClass,
            doc("The class of backing storage a package sells. It is customer-facing and answers "
                "what was bought; it is a vocabulary of its own, apart from the storage tier that "
                "compute-node agents report for their pools (where a mixed pool is meaningful "
                "and `generic` is not)."),
            MEMBER(Generic, "generic").doc("No particular storage requirement; places anywhere."),
            MEMBER(Ssd, "ssd").doc("SATA/SAS solid state."),
            MEMBER(Nvme, "nvme").doc("NVMe solid state."), MEMBER(Hdd, "hdd").doc("Spinning disk."),
            MEMBER(Unknown, "unknown").catch_all().doc(NOT_SETTABLE));

#undef NOT_SETTABLE

namespace {

constexpr std::string_view DEFAULT_DISKS_DOC =
    "The disks an instance of the package gets unless its create names its own: an explicit "
    "boot entry replaces this one's. A boot entry here carries no size: the boot disk size is "
    "`disk_bytes`.";

}  // namespace

CORVEL_RECORD(
    NewPackage,
    doc("The request body that creates a package, or supersedes one through `update_package`. "
        "The server assigns `id`, `version`, `active` and `created_at`; the silo comes from the "
        "URL path."),
    FIELD(name), FIELD(group).defaulted(), FIELD(description).defaulted(), FIELD(cpu),
    FIELD(memory_bytes), FIELD(disk_bytes), FIELD(cpu_class).defaulted(),
    FIELD(disk_class).defaulted(), FIELD(visible_to).defaulted(),
    FIELD(traits).defaulted().doc("The compute-node traits of the package; see `Package.traits`."),
    FIELD(kind).defaulted(),
    FIELD(default_disks).omit_empty().no_schema_default().doc(DEFAULT_DISKS_DOC));

CORVEL_RECORD(
    Package,
    doc("A provisionable instance specification from one silo's catalog. A row is immutable "
        "once written and never deleted; `active` is its one mutable field. Editing a package "
        "mints a new row with a new `id` and `version` + 1 through the store's `update_package`, "
        "because rate cards reference package ids. (`silo_id`, `name`, `version`) is unique, a "
        "constraint of the store."),
    FIELD(id).doc("The identity of this one version; each version has its own. Instances record "
                  "it as their billing id, and metering events carry it."),
    FIELD(silo_id).doc(
        "The owning silo: the brand, catalog and billing boundary. A package copied into another "
        "silo is a new row with a new id."),
    FIELD(name).doc("The family name, the same for every version. Operators provision by "
                    "(`silo_id`, `name`)."),
    FIELD(version).doc("1 for the first version of a name, one higher on each supersession."),
    FIELD(group).defaulted().doc(
        "A free-form label for grouping the catalog, such as \"general-purpose\"; presentation "
        "only."),
    FIELD(description), FIELD(cpu).doc("Number of vCPUs, in the unit of the instance's `cpu`."),
    FIELD(memory_bytes)
        .doc("Memory budget in bytes, in the unit of the instance's "
             "`memory_bytes`."),
    FIELD(disk_bytes)
        .doc("Boot disk size in bytes, in the unit of the instance's `disk_bytes`. "
             "It sizes the boot disk only; data disks are records of their own."),
    FIELD(cpu_class).defaulted(), FIELD(disk_class).defaulted(),
    FIELD(visible_to)
        .defaulted()
        .doc("Empty: every tenant of the silo sees the package. Otherwise only the listed "
             "tenants see it; for every other tenant it is hidden from catalog listings, not "
             "merely refused at provisioning."),
    FIELD(traits).defaulted().doc(
        "The compute-node traits an instance of the package is placed by: a node takes the "
        "instance only when its trait keys are exactly these plus `cpu-class` and `disk-class`, "
        "and every value matches. Copied onto the instance at create. The two class keys come "
        "from the class fields and cannot be given here."),
    FIELD(kind).defaulted().doc("What the package sizes. A create of one kind cannot use a "
                                "package of the other kind."),
    FIELD(default_disks).omit_empty().no_schema_default().doc(DEFAULT_DISKS_DOC),
    FIELD(active).doc("Offerable for new provisions; the only field that changes after the row "
                      "is written. At most one version of a name is active."),
    FIELD(created_at));

// Only the default disk and trait cases use detail; the others have a fixed text.
std::string PackageInvalid::text() const {
  switch (kind) {
    case Case::CpuZero:
      return "cpu must be greater than zero";
    case Case::MemoryZero:
      return "memory_bytes must be greater than zero";
    case Case::DiskZero:
      return "disk_bytes must be greater than zero";
    case Case::DiskTooLarge:
      return "disk_bytes must be at most 16 TiB";
    case Case::UnsellableClass:
      return "cpu_class/disk_class is not a class this control plane can sell";
    case Case::DefaultDisks:
      return fmt::format("default disks: {}", detail);
    case Case::Traits:
      return fmt::format("traits: {}", detail);
    case Case::UnknownKind:
      return "kind is not a package kind this control plane knows";
  }
  // Reached only if kind holds a value outside the enum. The switch has no default, which lets a
  // compiler warn when a new case has no text.
  return {};
}

// Takes the request by value and moves its texts, tenants and traits out of it. Each call draws a
// new random id, so the same request built twice gives two distinct packages. The result starts
// active; switching off an earlier version of the name is left to the caller.
Package Package::from_request(const Uuid& silo_id, NewPackage request, uint32_t version, Time now) {
  Package package{.id = Uuid::random(),
                  .silo_id = silo_id,
                  .name = std::move(request.name),
                  .version = version,
                  .group = std::move(request.group),
                  .description = std::move(request.description).value_or(""),
                  .cpu = request.cpu,
                  .memory_bytes = request.memory_bytes,
                  .disk_bytes = request.disk_bytes,
                  .cpu_class = request.cpu_class,
                  .disk_class = request.disk_class,
                  .visible_to = std::move(request.visible_to),
                  .traits = std::move(request.traits),
                  .kind = request.kind,
                  .active = true,
                  .created_at = now};
  package.default_disks.reserve(request.default_disks.size());
  // The type is settled before the package is stored, so later readers need not derive it: a disk
  // given only a replicated storage class already carries the replicated type.
  for (const auto& disk : request.default_disks) package.default_disks.push_back(disk.with_type());
  return package;
}

// An empty list means everyone, so removing the last tenant from a list opens the package instead
// of hiding it. Neither active nor the tenant's silo is looked at here.
bool Package::visible_to_tenant(const Uuid& tenant_id) const {
  return visible_to.empty() || std::ranges::find(visible_to, tenant_id) != visible_to.end();
}

// The first failure is returned and the rest go unchecked: a package with cpu 0 and memory 0 is
// told about cpu only.
Result<> Package::validate() const {
  auto refuse = [](PackageInvalid::Case kind, std::string detail = {}) {
    PackageInvalid invalid{kind, std::move(detail)};
    // The text is built before invalid is moved into the error; building it within the same call
    // could read detail after the move.
    auto text = invalid.text();
    return Error::of(std::move(invalid), std::move(text));
  };
  using Case = PackageInvalid::Case;
  if (cpu == 0) return refuse(Case::CpuZero);
  if (memory_bytes == 0) return refuse(Case::MemoryZero);
  if (disk_bytes == 0) return refuse(Case::DiskZero);
  if (disk_bytes > MAX_PACKAGE_DISK_BYTES) return refuse(Case::DiskTooLarge);
  // The classes are tested in opposite ways: for the CPU only Generic passes, for the disk
  // everything but Unknown. Generic with Nvme is accepted. A new CpuClass member stays refused
  // until this line admits it, while a new DiskClass member is accepted at once.
  if (cpu_class != CpuClass::Generic || disk_class == DiskClass::Unknown) {
    return refuse(Case::UnsellableClass);
  }
  // Tests whether a size was given, not its value, so a boot entry with size 0 is refused as well.
  // A second size here could contradict disk_bytes.
  if (std::ranges::any_of(default_disks, [](const NewDisk& disk) {
        return disk.role == DiskRole::Boot && disk.size_bytes;
      })) {
    return refuse(Case::DefaultDisks, "the boot disk size is disk_bytes");
  }
  // A trial run: the resolved disks are dropped and only the error matters, so default disks that
  // cannot be resolved on their own are refused with the package itself.
  if (auto resolved = resolve_instance_disks(default_disks, {}); !resolved) {
    return refuse(Case::DefaultDisks, resolved.error().message());
  }
  if (auto valid = validate_request_traits(traits); !valid) {
    return refuse(Case::Traits, valid.error().message());
  }
  // The kind comes last, so an Unknown kind is reported only when sizes, classes, disks and traits
  // all pass.
  switch (kind) {
    case PackageKind::Vm:
      return {};
    case PackageKind::Sandbox:
      // Not even a boot entry that would pass for a Vm package is allowed here.
      if (default_disks.empty()) return {};
      return refuse(Case::DefaultDisks, "a sandbox package has no default disks");
    case PackageKind::Unknown:
      return refuse(Case::UnknownKind);
  }
  return {};
}

Error package_exists(std::string_view name) {
  return conflict("package {} already exists in this silo; use update to publish a new version",
                  quote(name));
}

// Unlike package_exists, this concerns the active version: a name may have many rows, but at most
// one active.
Error package_already_active(std::string_view name) {
  return conflict("package {} already has an active version in this silo", quote(name));
}

Result<uint32_t> next_package_version(std::string_view name, uint32_t highest) {
  // Checked before adding, because the unsigned sum would wrap: 4294967295 + 1 gives 0, lower than
  // every earlier version.
  if (highest == std::numeric_limits<uint32_t>::max()) {
    return conflict("package {} is at version {}, the last one; create a new package instead",
                    quote(name), highest);
  }
  // A highest of 0 gives 1, the number of a first version; 7 gives 8.
  return highest + 1;
}

}  // namespace corvel::store
