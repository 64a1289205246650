/*
 * Gives the record layer the written names of the small values that other records embed, and
 * answers two questions about who owns an instance. Both predicates list what they accept, so a
 * provenance they do not name, Unknown included, gets false. The tables only describe sizing
 * modes, CPU tiers and build targets; no rule about them is enforced here.
 */
#include "corveld-store/base/instance_values.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The quoted names are what records hold. Renaming one would make existing records fall through to
// the catch-all and read as Unknown, so a name has to stay as it is once records carry it.
CORVEL_ENUM(
    InstanceProvenance, doc("Who owns an `Instance`."),
    MEMBER(Tenant, "tenant")
        .doc("Created by a customer through the tenant API. The default value, so a record "
             "written before the provenance field existed reads as tenant-owned."),
    MEMBER(PlatformSshRelay, "platform-ssh-relay").doc("The per-subnet SSH-broker relay."),
    MEMBER(PlatformNatGateway, "platform-nat-gateway")
        .doc("A VPC NAT gateway relay zone. A platform instance like the SSH relay: hidden from "
             "tenants, with a single NIC, and its port carries the NAT relay data-plane posture. "
             "The owning gateway is found through its `NatGatewayZoneRef.instance_id`."),
    MEMBER(PlatformLoadBalancer, "platform-load-balancer")
        .doc("A load-balancer zone. Hidden from tenants like the gateways; its load balancer is "
             "found through `LbIncarnation::instance_id`."),
    MEMBER(PlatformNasGateway, "platform-nas-gateway")
        .doc("An NFS gateway zone that serves a VPC's tenant filesystems. Hidden from tenants "
             "like the other gateways; its gateway set is found through "
             "`NasGateway::instance_id`."),
    MEMBER(TenantSandbox, "tenant-sandbox")
        .doc("The instance that backs a sandbox, and the rules written for it. A sandbox is not "
             "an ordinary instance: it is driven through the sandbox API, it is hidden from the "
             "instance list, and the rules that bound what it may reach are written by the "
             "platform, not by the tenant. Unlike an access grant, these rules express no "
             "consent: they are the boundary the sandbox runs inside, so a tenant can neither "
             "edit nor delete them."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("The catch-all: any value this version does not know reads as `unknown`. Never a "
             "legal value to write; it exists only so that a record written by a newer version "
             "stays readable. The tenant-ownership test (`is_tenant_owned`) is a positive "
             "allow-list, so a record with this value stays hidden from tenants instead of "
             "becoming visible and deletable."));

// Narrower than is_tenant_workload: a TenantSandbox gets false here and true there, since a
// sandbox serves a tenant but is not the tenant's to list or edit as an instance. Choosing the
// wrong one of the two either exposes sandboxes or overlooks them.
bool is_tenant_owned(InstanceProvenance provenance) {
  return provenance == InstanceProvenance::Tenant;
}

// A mode name missing from this table reads as Unknown, which is neither a permission nor a denial
// in itself, so code that branches on the mode has to decide that case explicitly.
CORVEL_ENUM(
    InstanceSizingMode,
    doc("Which instance sizing forms a silo's tenants may use when creating instances; enforced "
        "synchronously at the instance-create edge of the control plane's API."),
    MEMBER(PackageOnly, "package-only")
        .doc("Only package-based creates are allowed; a free-form request (one without a "
             "`package_id`) is denied."),
    MEMBER(FreeFormOnly, "free-form-only")
        .doc("Only free-form creates are allowed; a request with a `package_id` is denied."),
    MEMBER(PackageOrFreeForm, "package-or-free-form")
        .doc("Either sizing form is allowed. This is the product default, the behaviour from "
             "before sizing modes existed: the caller may choose either form and need not give "
             "both."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("The catch-all: a mode written by a newer build that this one does not know."));

// Both ends of the window count, as CpuTier::admits tests them: with a minimum of 4 and a maximum
// of 16, requests for 4 and 16 GiB pass, 3 and 17 do not. A minimum above the maximum admits
// nothing, and a tier left at its defaults admits only 0.
CORVEL_RECORD(CpuTier,
              doc("One vCPU count that a free-form create may ask for, with the memory window "
                  "that goes with it."),
              FIELD(cpu), FIELD(memory_gib_min), FIELD(memory_gib_max));

// Tagged is only half of an answer, because the tag itself lives in BuildPlacement; AnyCn needs
// nothing more.
CORVEL_ENUM(
    BuildPlacementMode,
    doc("Where the NoCloud distro-image build job runs. The downgrade to `unknown` loses the "
        "name of a newer mode (re-serializing `unknown` emits \"unknown\"), so modes are only "
        "ever added."),
    MEMBER(AnyCn, "any_cn").doc("Any internet-capable compute node may run the build."),
    MEMBER(Tagged, "tagged")
        .doc("The build is pinned to the compute nodes that carry the tag in `tag` of the "
             "`BuildPlacement`."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("The catch-all: a mode written by a newer build that this one does not know."));

// A default-constructed placement is Tagged with a tag already set. Changing only the mode to
// AnyCn leaves that tag in place, so a tag that is present does not show that the build is pinned;
// the mode has to be read first.
CORVEL_RECORD(BuildPlacement,
              doc("The build target of a NoCloud distro-image build (fetch, convert, register). "
                  "The value is stored now and honoured once the build pipeline is in place."),
              FIELD(mode),
              FIELD(tag).omit_empty().doc(
                  "The compute-node tag that the build is pinned to when `mode` is `tagged`; "
                  "ignored for `any_cn`."));

// Sandboxes count here although tenants cannot manage them as instances. A new provenance that
// runs a tenant's own work has to be added to this test by hand, or its NICs will not hold their
// subnet.
bool is_tenant_workload(InstanceProvenance provenance) {
  return provenance == InstanceProvenance::Tenant ||
         provenance == InstanceProvenance::TenantSandbox;
}

}  // namespace corvel::store
