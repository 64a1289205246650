/*
 * Gives the lifecycle, brand and migration side types their wire names and converts between their
 * forms. A state can be reduced to its kind, which drops the failure reason, or split into a wire
 * name and an optional reason. The reduction rests on position, so the alternatives of the state
 * and the members of the kind enum have to stay in one order. Brands go the other way, from the
 * text in an image to an enum value, using the names registered here.
 */
#include "corveld-store/compute/lifecycle.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/compute/image.hpp"

namespace corvel::store {

CORVEL_RECORD(LifecycleState::Failed, FIELD(reason));
CORVEL_UNION(
    LifecycleState, internal("state"),
    doc("The lifecycle state of a tenant instance. A create answers with the instance in "
        "`pending`; start, stop, restart and delete answer with it in the transitional state, "
        "and the caller reads the instance until it settles. Delete is allowed only from "
        "`stopped` or `failed`: the delete of a running instance is answered with 409."),
    ALTERNATIVE(Pending, "pending").doc("Newly created; not yet picked up by an agent."),
    ALTERNATIVE(Provisioning, "provisioning")
        .doc("An agent has claimed the provisioning job and is working."),
    ALTERNATIVE(Running, "running").doc("Up and running."),
    ALTERNATIVE(Stopping, "stopping").doc("Stop requested; agent is winding down."),
    ALTERNATIVE(Stopped, "stopped").doc("Fully stopped; safe to delete or restart."),
    ALTERNATIVE(Deleting, "deleting")
        .doc("Delete accepted; the instance goes away when the platform has released it."),
    ALTERNATIVE(Failed, "failed")
        .doc("Unrecoverable error. Inspect `reason`; the instance must be deleted."));

// The wire names are repeated by hand from the union above; renaming a state on one side only
// would make the list filter and the instance disagree.
CORVEL_ENUM(LifecycleStateKind,
            doc("The discriminant-only companion of `LifecycleState`: the states a lifecycle "
                "transition expects to leave, and the typed `?state=` filter of instance lists. "
                "Its names are those of `LifecycleState`."),
            MEMBER(Pending, "pending"), MEMBER(Provisioning, "provisioning"),
            MEMBER(Running, "running"), MEMBER(Stopping, "stopping"), MEMBER(Stopped, "stopped"),
            MEMBER(Deleting, "deleting"), MEMBER(Failed, "failed"));

CORVEL_ENUM(
    InstanceBrand, doc("Vesprix brand the instance's host-side VM runs as."),
    MEMBER(Kvm, "kvm").doc("`kvm` HVM zone (legacy hypervisor; serial + VNC consoles)."),
    MEMBER(Bhyve, "bhyve"),
    MEMBER(Lx, "lx").doc("`lx` Linux-syscall zone (serial via the zone console only)."),
    MEMBER(MorlekMinimal, "morlek-minimal")
        .doc("`morlek-minimal` native Vesprix zone (serial via the zone console only)."),
    MEMBER(Brelix, "brelix")
        .doc("`brelix` microVM: a sandbox guest with its own kernel. Needs hardware "
             "virtualization but has no framebuffer, so it is serial only."),
    MEMBER(NotApplicable, "not-applicable")
        .doc("Brand not recorded / not recognised. The console surface treats this as \"serial "
             "only\"."));

CORVEL_ENUM(MigrationJobRole,
            doc("Which side of a migration a [`JobKind`] runs on. Distinct from `MigrationPhase` / "
                "`MigrateRole`: the phase + ticket-role describe state-machine + auth scope, "
                "while this just tells the agent's job dispatcher which arm to take (e.g. spawn "
                "`zfs send` vs `zfs recv`)."),
            MEMBER(Source, "source"), MEMBER(Target, "target"));

// The optional is set exactly when the state is Failed, so a failure with an empty reason yields
// an empty text, while Running yields no reason at all.
std::pair<std::string_view, std::optional<std::string>> LifecycleState::wire_parts() const {
  std::optional<std::string> reason;
  if (const auto* failed = get_if<Failed>()) reason = failed->reason;
  return {record::tag_of(*this), std::move(reason)};
}

LifecycleStateKind kind_of(const LifecycleState& state) {
  // Casts the position of the held alternative: Stopped is the fifth alternative, index 4, and the
  // fifth enumerator, value 4. Reordering one list without the other would still compile and
  // return a wrong kind.
  return static_cast<LifecycleStateKind>(state.choice.index());
}

InstanceBrand brand_from_image(const Image& image) {
  if (!image.compatibility) return InstanceBrand::NotApplicable;
  const auto& brand = image.compatibility->brand;
  // NotApplicable is left out of the candidates because the return after the loop yields it
  // anyway.
  for (auto candidate : {InstanceBrand::Kvm, InstanceBrand::Bhyve, InstanceBrand::Lx,
                         InstanceBrand::MorlekMinimal, InstanceBrand::Brelix}) {
    // Compares with the registered wire name, not the enumerator: "morlek-minimal" matches,
    // "MorlekMinimal" does not.
    if (brand == wire_name(candidate)) return candidate;
  }
  return InstanceBrand::NotApplicable;
}

}  // namespace corvel::store
