/*
 * Describes compute-node registrations to the record layer and turns a stored Cn into the CnView
 * that may leave the control plane. CnView::from consumes a Cn, copies or moves the fields that
 * operators may see, and scrubs the two agent-reported documents on the way. The remaining
 * functions are small rules on a node's state: whether its claim code is still open, whether an
 * anonymous registration may touch it, and how refusals name the state. None of them changes a
 * stored record; they answer, and the caller acts.
 */
#include "corveld-store/compute/cn.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/claim_code.hpp"
#include "corveld-store/base/scrub.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(
    CnState, doc("The lifecycle state of a compute-node registration."),
    MEMBER(Pending, "pending")
        .doc("The node registered itself and awaits an operator's approval, or an auto-approve "
             "window. The registration carries an active `claim_code` until it is approved or "
             "the code expires."),
    MEMBER(Approved, "approved")
        .doc("Approved and active. The per-node API key bound to this node (through the key's "
             "`bound_to_cn`) is the agent's credential for the rest of the agent interface "
             "under \"/internal/v1/agent/*\"."),
    MEMBER(Disabled, "disabled")
        .doc("An operator disabled the node. Its bound API key is revoked, and the record stays "
             "so that it remains visible to audit. A fresh registration from the same "
             "`server_uuid` puts the record back into `pending` to await approval again: "
             "re-enabling means new credentials. The disabling stays in the audit chain."),
    MEMBER(AwaitingSetup, "awaiting_setup")
        .doc("A bare node that the node agent kesh discovered: it announced itself over the "
             "boot bus but does not run `corvelagent` yet. It is inert and waits for an "
             "operator's decision on its setup, and it carries no claim code, no long-poller "
             "and no credential. An operator's setup approval (`cn_setup_approve`) moves it to "
             "`setting_up`."),
    MEMBER(SettingUp, "setting_up")
        .doc("An operator approved the node for setup: its kesh-endpoint may drive zpool "
             "creation and the vNext install over the boot bus. The bound credential and the "
             "ticket keys are already minted and kept for a one-time delivery. Only an "
             "operator's credential can bring a node into this state, which is what makes it "
             "safe to authorise a wipe."));

CORVEL_ENUM(CnRole,
            doc("The placement role of a compute node.\n\nEvery node starts as tenant-capable; "
                "operators can mark a node edge-only, or both tenant and edge, before the edge "
                "placer starts assigning spindra and kelbo north/south instances to it."),
            MEMBER(Tenant, "tenant").doc("Eligible for the placement of tenant workloads."),
            MEMBER(Edge, "edge").doc("Eligible for north/south edge placement."),
            MEMBER(Both, "both")
                .doc("Eligible for the placement of tenant workloads and for "
                     "north/south edge placement."));

CORVEL_ENUM(CnDorvablockRole,
            doc("What a CN does for DorvaBlock. Only the volume registry holds it."),
            MEMBER(Storage, "storage")
                .doc("Holds members of DorvaBlock volumes; an instance here keeps one copy of "
                     "each of its volumes on this CN."),
            MEMBER(Compute, "compute")
                .doc("Holds no member: each volume of an instance here has its three copies on "
                     "storage CNs."));

CORVEL_RECORD(
    ResolvedDiskLayout,
    doc("The fully resolved zpool layout recorded at approve-setup.\n\nIt is the operator's "
        "confirmed choice with every value that was picked automatically pinned to the concrete "
        "number the node will build. It is not a `DiskLayoutChoice`, in which an absent width or "
        "spare count lets skelvar decide: approve-setup proposes a default and has the operator "
        "confirm it, so what is built is exactly the topology that was previewed. Because width "
        "and spares are plain numbers here, a layout left to the node cannot be represented: "
        "the record, the setup queue and the booter's `-w` and `-s` flags all carry the "
        "resolved numbers."),
    FIELD(layout),
    FIELD(width).doc("The resolved vdev stripe width (`skelvar -w`); 1 for `single`."),
    FIELD(spares).doc(
        "The resolved number of hot spares (`skelvar -s`); 0 for `single` or for a pool without "
        "spares. A fixed zero is a real value that can be built, not a sign that the count is "
        "left to be chosen."),
    FIELD(exclude).defaulted().doc(
        "Disk names kept out of the pool (`skelvar -e`), taken verbatim from the choice."),
    FIELD(cache).defaulted().doc("Whether the L2ARC cache is assigned; false disables it on the "
                                 "node. Taken verbatim from the choice."),
    FIELD(compress).defaulted().doc(
        "The zpool compression property, \"lz4\", \"zstd\" or \"off\"; null means the pool's "
        "default. The node applies it with a `zfs set` after creating the pool. Taken "
        "verbatim from the choice."));

// Kept on the Cn as setup_outcome and not carried into CnView; operators see last_setup_error and
// setup_progress instead.
CORVEL_RECORD(SetupOutcome, FIELD(succeeded), FIELD(detail).defaulted());

// The fields marked secret are the poll token, the pending credential, the three ticket keys, the
// root-password hash and the console key. None of them has a counterpart in CnView, and a new
// field that holds a credential needs the same two precautions: the mark here and no place in the
// view. The claim code is not marked, because operators have to read it.
CORVEL_RECORD(Cn, FIELD(server_uuid), FIELD(hostname), FIELD(admin_ip).defaulted(), FIELD(state),
              FIELD(role).defaulted(), FIELD(registered_at), FIELD(approved_at).defaulted(),
              FIELD(last_seen).defaulted(), FIELD(sysinfo), FIELD(claim_code).defaulted(),
              FIELD(claim_code_expires_at).defaulted(), FIELD(poll_token).secret(),
              FIELD(bound_api_key_id).defaulted(), FIELD(pending_credential).defaulted().secret(),
              FIELD(ticket_key_1).defaulted().secret(), FIELD(ticket_key_2).defaulted().secret(),
              FIELD(ticket_key_3).defaulted().secret(), FIELD(last_status).defaulted(),
              FIELD(last_setup_error).defaulted(), FIELD(setup_progress).defaulted(),
              FIELD(disk_layout).defaulted(), FIELD(setup_pi).defaulted(),
              FIELD(root_shadow).defaulted().secret(), FIELD(setup_outcome).defaulted(),
              FIELD(setup_deadline).defaulted(), FIELD(setup_epoch).defaulted(),
              FIELD(console_port).defaulted(), FIELD(console_key).defaulted().secret());

CORVEL_RECORD(
    CnView,
    doc("The wire-safe view of a `Cn`: it strips the transient plaintext credential field and "
        "every other secret from operator-facing JSON."),
    FIELD(server_uuid), FIELD(hostname), FIELD(admin_ip), FIELD(state), FIELD(role),
    FIELD(registered_at), FIELD(approved_at), FIELD(last_seen), FIELD(sysinfo),
    FIELD(claim_code)
        .doc("Displayed in the `XXX-XXX` format for operator readability. `None` "
             "once approved or expired."),
    FIELD(claim_code_expires_at), FIELD(bound_api_key_id),
    FIELD(last_status)
        .doc("The last full status payload that the agent published, one document holding "
             "`vms`, `zpools`, `meminfo`, `disk_usage` and `boot_time`."),
    FIELD(last_setup_error)
        .doc("Why the most recent kesh-setup attempt failed, so that operators can see why a "
             "node went back to `awaiting_setup`. Null outside the kesh-setup path."),
    FIELD(setup_progress)
        .defaulted()
        .doc("An advisory progress note while the node is in `setting_up`, for example the "
             "install stage. Null when no progress signal is pending."),
    FIELD(disk_layout)
        .defaulted()
        .doc("The zpool layout that the operator confirmed, fully resolved, recorded when the "
             "setup was approved. Null for a `pending` or `awaiting_setup` node, which has no "
             "confirmed layout yet."));

// Takes the numbers from the realized layout and the rest from the operator's choice. If the
// choice left the width open and the layout rules settled on 3, the record says 3, so a later
// change of those rules cannot alter what an approved node builds. The two arguments must belong
// together: nothing here checks that the realized layout came from this choice.
ResolvedDiskLayout ResolvedDiskLayout::resolve(
    const corveld_disk_layout::types::DiskLayoutChoice& choice,
    const corveld_disk_layout::types::ProposedLayout& realized) {
  return {.layout = realized.layout,
          .width = realized.width,
          .spares = realized.spares,
          .exclude = choice.exclude,
          .cache = choice.cache,
          .compress = choice.compression};
}

// The record is taken by value because its strings and documents are moved out and one document is
// scrubbed in place. A caller that still needs its Cn passes a copy; one that is done with it can
// move it in.
CnView CnView::from(Cn cn) {
  // Copies field by field, so a field added to Cn stays private until it is named here. The claim
  // code and the last status are left out of this list because each needs a conversion first; they
  // stay empty unless set below. Designated initialisers must follow the declaration order in
  // CnView.
  CnView view{.server_uuid = cn.server_uuid,
              .hostname = std::move(cn.hostname),
              .admin_ip = cn.admin_ip,
              .state = cn.state,
              .role = cn.role,
              .registered_at = cn.registered_at,
              .approved_at = cn.approved_at,
              .last_seen = cn.last_seen,
              .sysinfo = scrub_sysinfo_secrets(std::move(cn.sysinfo)),
              .claim_code_expires_at = cn.claim_code_expires_at,
              .bound_api_key_id = cn.bound_api_key_id,
              .last_setup_error = std::move(cn.last_setup_error),
              .setup_progress = std::move(cn.setup_progress),
              .disk_layout = std::move(cn.disk_layout)};
  // The view carries the display form with the hyphen, such as K7Q-4MX, so it cannot be compared
  // directly with the code in the record.
  if (cn.claim_code) view.claim_code = format_claim_code(*cn.claim_code);
  if (cn.last_status) {
    // The status is stored as the agent reported it, so its secrets have to be removed here,
    // before the document moves into the view. Sysinfo is stored scrubbed already and is scrubbed
    // once more above, which also covers a record that was stored otherwise.
    scrub_status_secrets(*cn.last_status);
    view.last_status = std::move(cn.last_status);
  }
  return view;
}

// These names are for messages and differ from the wire names in the enum table: AwaitingSetup
// here is awaiting_setup in JSON. They are literals, so the returned view stays valid for the life
// of the program.
std::string_view cn_state_name(CnState state) {
  switch (state) {
    case CnState::Pending:
      return "Pending";
    case CnState::Approved:
      return "Approved";
    case CnState::Disabled:
      return "Disabled";
    case CnState::AwaitingSetup:
      return "AwaitingSetup";
    case CnState::SettingUp:
      return "SettingUp";
  }
  // Reached just when the value matches no enumerator, for example after a cast from a bad
  // integer. The switch has no default, which lets a compiler warn when a new state lacks a name.
  return "Unknown";
}

// Looks at the state and the expiry but not at the code itself, so matching the presented code is
// up to the caller.
bool claim_code_open(const Cn& cn, Time now) {
  if (cn.state != CnState::Pending) return false;
  // A code without an expiry stays open while the node is pending. The bound is exclusive: a code
  // that expires at 12:00:00 is open at 11:59:59 and closed at 12:00:00 exactly.
  return !cn.claim_code_expires_at || now < *cn.claim_code_expires_at;
}

// One message serves both collisions, so the answer does not tell which of the two values clashed
// or which node holds it.
Error cn_code_taken() {
  return conflict("the claim code or poll token is held by another node");
}

Result<> check_reregistration(const Cn& existing) {
  // There is no default case, so a new state without a case of its own would pass to the final
  // return and be accepted. Decide for each added state whether an anonymous caller may replace
  // its registration.
  switch (existing.state) {
    case CnState::Approved:
      return conflict(
          "anonymous registration cannot refresh an approved compute node; use the bound agent "
          "credential");
    case CnState::AwaitingSetup:
      return conflict("cannot register a compute node still awaiting operator setup");
    case CnState::SettingUp:
      return conflict(
          "anonymous registration cannot complete compute-node setup; use the bound agent "
          "credential");
    case CnState::Pending:
    case CnState::Disabled:
      // A pending node may register again to refresh its entry, and a disabled one to ask for
      // approval anew. Success here is just permission; the caller makes the change.
      break;
  }
  return {};
}

}  // namespace corvel::store
