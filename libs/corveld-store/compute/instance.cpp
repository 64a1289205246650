/*
 * Describes the stored instance and its create request field by field, and holds the checks and
 * defaults that a create relies on. The functions work only on the values they are handed: they
 * look nothing up and change none of their inputs, so the caller fetches the image, the subnet's
 * block and the reserved address first. Platform instances pass two separate checks:
 * `validate_platform_instance_spec` decides whether pins may be present at all, and `may_pin_ipv4`
 * whether one IPv4 address is acceptable in its subnet.
 */
#include "corveld-store/compute/instance.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/image.hpp"

namespace corvel::store {

// A member reaches the record only through a FIELD entry here, so a new struct member needs one
// too. `traits` is kept off it, and an instance read back therefore brings no traits with it.
// Fields that older records lack are `defaulted`: a record without `brand` reads as
// `NotApplicable`.
CORVEL_RECORD(
    Instance,
    doc("A tenant compute instance, project-scoped. It refers to one image (the boot media), one "
        "subnet (the network attach point) and zero or more SSH keys injected at provisioning. "
        "Once placement has happened the hosting compute node is recorded, so that later "
        "lifecycle jobs return to the same host."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(name), FIELD(description),
    FIELD(image_id).doc("The boot image. An instance can only name an image its owner can see; "
                        "any other is answered as not found."),
    FIELD(brand).defaulted().doc(
        "The host-side brand the instance's VM runs as, derived at create from the boot "
        "image's compatibility block. `not-applicable` for older records and for images "
        "registered without a compatibility block."),
    FIELD(primary_subnet_id)
        .doc("The subnet the primary NIC attaches to, in a VPC of the instance's own project."),
    FIELD(ssh_key_ids)
        .doc("SSH keys injected into the guest's authorized keys at first boot, "
             "each of the instance's silo. May be empty."),
    FIELD(cpu).doc("Number of vCPUs."), FIELD(memory_bytes).doc("Memory budget in bytes."),
    FIELD(billing_id)
        .defaulted()
        .doc("The package version the instance was provisioned from; null for a free-form shape "
             "and for records older than packages. Never re-pointed, not even by a resize: it "
             "names what an invoice references."),
    FIELD(cpu_class).defaulted().doc(
        "The class of CPU the instance was sold, copied from the package or defaulted, so that "
        "placement and metering need no catalog lookup."),
    FIELD(disk_class)
        .defaulted()
        .doc("The class of storage backing the boot disk. It lives on the instance because the "
             "boot disk is one-to-one with it and placement is asked from the instance."),
    FIELD(host_cn_uuid)
        .defaulted()
        .doc("The compute node that owns the instance's host-side VM, set by placement before "
             "the first provisioning job is queued."),
    FIELD(state), FIELD(created_at), FIELD(updated_at),
    FIELD(time_state_updated)
        .defaulted()
        .doc("When `state` last changed value. Placement and brand changes bump `updated_at` "
             "only, so a client that polls after an accepted request compares this with the "
             "time of its request to tell \"the transition has not started yet\" from \"it ran "
             "and the instance is back in the state it left\". Null on an older record until "
             "its first state change."),
    FIELD(provenance)
        .defaulted()
        .doc("Who owns the instance: a tenant, or one of the platform's own roles. Not settable "
             "through the create request."),
    FIELD(tags).defaulted().doc(
        "Free-form labels. Firewall rules select instances by tag, so a change of tags reaches "
        "the data plane."),
    NOT_ON_WIRE(traits));

// `cpu` and `memory_bytes` are plain integers that start at 0, so an absent value and an explicit
// zero look the same once the body is read. `disk_bytes` is optional instead, which keeps "no size
// given" apart from any number and lets the default size rule apply.
CORVEL_RECORD(
    NewInstance,
    doc("The request body that creates an instance. The owning tenant and project come from the "
        "path; the server assigns `id`, the initial lifecycle state, `created_at` and "
        "`updated_at`."),
    FIELD(name), FIELD(description).defaulted(), FIELD(image_id), FIELD(primary_subnet_id),
    FIELD(ssh_key_ids).defaulted(),
    FIELD(package_id)
        .defaulted()
        .doc("Provision from this package instead of giving a shape: its sizes and classes are "
             "copied and its id becomes the billing id. Null is the free-form path."),
    FIELD(cpu).defaulted().doc(
        "Number of vCPUs: required on the free-form path, absent or zero with a package."),
    FIELD(memory_bytes)
        .defaulted()
        .doc("Memory budget in bytes: required on the free-form path, absent or zero with a "
             "package."),
    FIELD(disk_bytes)
        .defaulted()
        .doc("Boot disk size in bytes, honoured down to the image's content size; null sizes "
             "the boot disk by the default rule. Filled from the package when one is given."),
    FIELD(cpu_class).defaulted().doc("The class of CPU to provision; a package overrides it."),
    FIELD(disk_class)
        .defaulted()
        .doc("The class of storage for the boot disk; a package overrides it."),
    FIELD(traits).doc("The node traits the instance is placed by, in place of the package's. "
                      "Operator only: a tenant's request that sets them is refused. An empty "
                      "map means none."),
    FIELD(mac).defaulted().doc(
        "A MAC to pin on the primary NIC, in any letter case and the usual separator styles. "
        "It also opts the NIC into sticky addressing by MAC. Null keeps a generated MAC."),
    FIELD(extra_nics)
        .defaulted()
        .doc("NICs beyond the primary one, each with an address from its subnet."),
    FIELD(user_data).defaulted().doc(
        "Cloud-init user data: a `#cloud-config` document or a `#!` script, up to 64 KiB."),
    FIELD(tags).defaulted().doc("Tags stamped on the instance at create."),
    FIELD(data_disks)
        .omit_empty()
        .no_schema_default()
        .doc("Data disks on replicated volumes, in the order the guest sees them after the boot "
             "disk."),
    FIELD(disks).omit_empty().no_schema_default().doc(
        "The instance's disks in the manner of a block device mapping: at most one `boot` "
        "entry, which says where the boot disk lives, and any number of `data` entries."));

bool Instance::instance_matches_tag(std::string_view key,
                                    std::optional<std::string_view> value) const {
  return tags_match(tags, key, value);
}

// The tests run from the widest permission to the narrowest: the reserved address passes for every
// provenance, then all but the NAS gateway are turned away, and only the gateway reaches the range
// test.
bool PlatformInstanceSpec::may_pin_ipv4(const Cidr& ipv4_block,
                                        std::optional<Ipv4Addr> platform_reserved_ipv4,
                                        Ipv4Addr candidate) const {
  // An empty optional never equals an address, so a subnet without a reserved address simply falls
  // through to the next rule. A match is accepted without asking whether the block contains it.
  if (platform_reserved_ipv4 == candidate) return true;
  if (provenance != InstanceProvenance::PlatformNasGateway) return false;
  const auto network = ipv4_block.network().bits();
  const auto broadcast = ipv4_block.last().bits();
  const auto bits = IpAddr(candidate).bits();
  return ipv4_block.contains(candidate) && bits != network && bits != broadcast &&
         bits != network + 1;
}

// Only words the refusal; finding the clash is the caller's work. The `NameTaken` kind lets code
// tell this error from others without reading the message.
Error instance_name_taken(std::string_view name, const Uuid& project_id) {
  return Error::of(StoreError{StoreError::NameTaken{fmt::format(
      "instance with name {} already exists in project {}", quote(name), project_id.to_string())}});
}

Result<> validate_platform_instance_spec(const PlatformInstanceSpec& spec,
                                         const NewInstance& request) {
  switch (spec.provenance) {
    case InstanceProvenance::Tenant:
      // Either address family is enough to refuse. Extra NICs are not looked at in this case,
      // since a tenant may ask for them.
      if (spec.pinned_primary_ipv4 || spec.pinned_primary_ipv6) {
        return conflict("a pinned primary address requires a platform provenance");
      }
      return {};
    case InstanceProvenance::Unknown:
      return conflict(
          "instance provenance 'unknown' is a forward-compatibility placeholder, not a legal "
          "value to write");
    // Takes in every provenance but the two above, so an enumerator added later counts as a
    // platform role until it gets its own case. Pins are let through here without a look at the
    // address itself.
    default:
      if (!request.extra_nics.empty()) {
        return conflict("a platform instance may not request extra nics");
      }
      return {};
  }
}

Result<ResolvedInstanceDisks> check_instance_disks(const NewInstance& request) {
  auto resolved = resolve_instance_disks(request.disks, request.data_disks);
  // The lists are read as they stand in the request, so a package's disks count only if they were
  // merged into it beforehand. A failure is converted, as the disk rules know nothing of store
  // errors.
  if (!resolved) return as_store_error(resolved.error());
  return resolved;
}

// Worked sizes for a 5 GiB bhyve image: asking 3 GiB gives 5, asking 8 gives 8, and asking nothing
// gives 20. A 30 GiB image with no request stays at 30.
uint64_t resolve_boot_disk_size_bytes(const Image& image, std::optional<uint64_t> requested) {
  // The image's content must fit, so a smaller request is raised rather than refused. The bhyve
  // floor is skipped on this path: it is a default, not a minimum.
  if (requested) return std::max(*requested, image.size_bytes);
  // An image without a compatibility block has no brand to test and falls to its plain content
  // size.
  if (image.compatibility && image.compatibility->brand == "bhyve") {
    return std::max(image.size_bytes, BHYVE_BOOT_DISK_FLOOR_BYTES);
  }
  return image.size_bytes;
}

bool default_guest_visible(MetaScope scope, std::string_view key) {
  // The slash is part of the prefix: "config/dns" matches, while "config" and "configs/dns" do not
  // and are decided by scope below.
  if (key.starts_with("config/") || key.starts_with("state/")) return true;
  return scope == MetaScope::Project || scope == MetaScope::Instance;
}

}  // namespace corvel::store
