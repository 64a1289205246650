/*
 * Gives the records and enums of documents.hpp their field tables, the texts that enum values have
 * on the wire, and their descriptions. The records follow an install: a browser pairs for a token,
 * sends answers to be checked and planned, approves the plan by its hash, then pages through the
 * apply events. The JSON and form readers in decode.cpp fill a record given as a `record::AnyOut`,
 * while the events query and the asset path are filled by hand there. Fields stand in the order of
 * their struct members, and a changed field or enum text changes what clients must send or expect.
 */
#include "corvel-setupd/api/documents.hpp"

#include "corvel-record/table.hpp"

namespace corvel::setupd::api {

// The descriptions are the API's published documentation; the page's types are generated from them.

CORVEL_ENUM(
    InstallState, doc("Where the installer is in its one-way lifecycle."),
    MEMBER(AwaitingApproval, "awaiting_approval")
        .doc("Waiting for a paired browser to approve a plan."),
    MEMBER(Applying, "applying").doc("An approved plan is being applied."),
    MEMBER(Rebooting, "rebooting").doc("Storage is in place; the host is restarting to continue."),
    MEMBER(Complete, "complete").doc("The control plane is installed."),
    MEMBER(Failed, "failed").doc("Apply stopped on an error; the events say why."),
    MEMBER(Unknown, "unknown").catch_all().doc("A state this client does not know."));

// Unlike `InstallState`, this has no catch-all member. A new status needs an entry here as well as
// in the enum.
CORVEL_ENUM(CheckStatus, doc("How one check came out."), MEMBER(Pass, "pass"),
            MEMBER(Warn, "warn").doc("Worth reading; does not stop the install."),
            MEMBER(Fail, "fail").doc("The install would fail; fix it first."),
            MEMBER(Info, "info").doc("Nothing was checked; the detail says what to expect."));

// It is readable before pairing, so whatever is added here is shown to anyone who can reach the
// server.
CORVEL_RECORD(StatusResponse,
              doc("Unauthenticated status, enough for a browser to decide what to show."),
              FIELD(state), FIELD(version).doc("setupd version."));

// The fields marked `secret()` in these tables are the ones whose struct members have the type
// `Secret`; keep the two in step when adding one.
CORVEL_RECORD(PairRequest, doc("The PIN shown on the console, echoed by the browser."),
              FIELD(pin).secret());

CORVEL_RECORD(PairResponse, doc("A bearer token for every authenticated endpoint."),
              FIELD(token).secret());

// Both are whole MiB, so 4 GiB of swap is 4096. A plan that builds no pool has no such record at
// all, rather than one of zeros.
CORVEL_RECORD(SystemVolumes, doc("Space the install reserves on the system pool, in MiB."),
              FIELD(swap_mib), FIELD(dump_mib));

// The answers travel again beside the hash, so that the plan can be resolved afresh and held
// against what the operator reviewed. Changing the answers after the review therefore calls for a
// new plan and its new hash.
CORVEL_RECORD(
    ApplyRequest, doc("Approve a plan and start applying it."),
    FIELD(answers).doc("The answers the plan was resolved from."),
    FIELD(plan_hash).doc("The `plan_hash` the operator reviewed. Apply refuses when the answers no "
                         "longer resolve to it."),
    FIELD(admin_nic_mac)
        .doc("MAC address of the NIC the host itself is reached on. Omit it to take it from the "
             "plan: the NIC bound to a physical admin network, or, for a single-node datacenter, "
             "the one NIC holding a DHCP lease."),
    FIELD(root_password).secret().doc("Root password for the host's global zone."),
    // The one member that an array form may leave off its end.
    FIELD(channel).defaulted().doc(
        "The release channel to install from, by name (`stable`, `edge`). Not used when the media "
        "carries its own images. Omit it for the installer's own default."));

CORVEL_RECORD(InstallCredential, doc("One bootstrap credential a finished install hands over."),
              FIELD(service).doc("What it signs in to (`corveld`, `sso`)."), FIELD(endpoint),
              FIELD(username), FIELD(password).secret());

// Both URLs are optional and independent of the credentials, so a reader must cope with a result
// that has credentials but no console URL.
CORVEL_RECORD(InstallResult, doc("What a finished install hands over to the person who ran it."),
              FIELD(console_url).doc("Where the console is, when the control plane reports it."),
              FIELD(console_address_url)
                  .doc("The console by the address DHCP leased it, when `console_url` names it "
                       "instead: the name may not resolve on this network."),
              FIELD(credentials).doc("The first administrator's credentials."));

// `decode_events_query` does not go through this table: it looks for the name "offset" itself,
// passes over other names, and refuses a repeated or non-numeric value. Renaming the field here
// would leave the query's name as it was.
CORVEL_RECORD(EventsQuery, doc("Read the apply log from `offset` onward."),
              FIELD(offset).doc("First event to return; omit to start at the beginning."));

CORVEL_RECORD(ApplyEvent, doc("One line of apply progress."), FIELD(offset),
              FIELD(at).doc("RFC 3339 time the line was recorded."), FIELD(line));

// A client follows the log by sending `next_offset` back as the `offset` of its next query. The
// state comes with each page, so the same poll also shows when the install has completed or
// failed.
CORVEL_RECORD(EventsResponse, doc("A page of apply progress."), FIELD(state), FIELD(events),
              FIELD(next_offset).doc("The offset to ask for next."));

// `decode_asset_path` moves the segments in as it gets them, in order and without checking them;
// "/assets/js/app.js" has the segments "js" and "app.js".
CORVEL_RECORD(AssetPath, doc("Where a file of the installer web page is, under `/assets`."),
              FIELD(path));

// `mac` and `gateway` may be absent, but the address and its prefix length are always there: with
// no address the whole record is left absent in `InstallDefaults`.
CORVEL_RECORD(NetworkDefaults, doc("The address this machine is reached on while it installs."),
              FIELD(mac).doc("MAC address of the NIC that has it."), FIELD(address),
              FIELD(prefix_len), FIELD(gateway).doc("The default gateway, when there is one."),
              FIELD(fixed).doc("Whether it was set by hand at the console; otherwise DHCP leased "
                               "it."));

// An absent `answers` means that the media supplied none, which differs from a document that is
// present but incomplete.
CORVEL_RECORD(
    InstallDefaults,
    doc("Suggested form values this machine can supply and an answers document cannot know in "
        "advance."),
    FIELD(resolvers).doc("The DNS resolvers this machine's DHCP lease named."),
    FIELD(assigned_server_uuid)
        .doc("The server UUID the installer chose for this machine because its firmware reported "
             "no usable one; absent when the firmware's is used. Plans already carry it."),
    FIELD(answers).doc(
        "An answers document supplied with the install media, to review in place of the form."),
    FIELD(network).doc("How this machine is on the network now, to suggest fixed addresses from; "
                       "absent when it has no address."));

CORVEL_RECORD(PreflightRequest,
              doc("Answers to check against the network before anything is written."),
              FIELD(answers),
              FIELD(admin_nic_mac).doc("The NIC the host is reached on, as in [`ApplyRequest`]."));

// `id` is the field for programs to match on, since it is meant to stay the same; `title` and
// `detail` are worded for people.
CORVEL_RECORD(PreflightCheck, doc("One check of the network the install depends on."),
              FIELD(id).doc("Stable identifier, e.g. `console-address`."),
              FIELD(title).doc("What was checked, in a few words."), FIELD(status),
              FIELD(detail).doc("What was found, and what to do about it."));

// Only a `Fail` counts towards `blocked`: three checks of pass, warn and info leave it false.
CORVEL_RECORD(PreflightResponse, doc("The checks, in the order to show them."), FIELD(checks),
              FIELD(blocked).doc("Whether any check failed."));

CORVEL_RECORD(PlanRequest, doc("An answers document to resolve against this machine's facts."),
              FIELD(answers));

// `plan_hash` covers the plan and `answers_fingerprint` the answers, so they are not
// interchangeable: apply takes the hash. `findings` may hold entries while `blocked` is false,
// because not every finding stops an apply.
CORVEL_RECORD(PlanResponse, doc("The resolved plan and what an operator approves it by."),
              FIELD(preview).doc("The text preview, the same rendering `corveladm setup` prints."),
              FIELD(plan).doc("The resolved plan."),
              FIELD(plan_hash).doc("SHA-256 of the canonical plan; apply must echo it."),
              FIELD(answers_fingerprint).doc("Fingerprint words of the canonical answers."),
              FIELD(findings).doc("Every finding in the plan."),
              FIELD(blocked).doc("Whether any finding blocks apply."),
              FIELD(system_volumes)
                  .doc("What the install sets aside on the new system pool for swap and crash "
                       "dumps; absent when it builds no pool."));

// With `omit_absent`, a refusal made by `HttpError::bad_request`, which sets no error code, has
// just two keys, while an internal error also carries "Internal" as its `error_code`.
CORVEL_RECORD(ErrorReplyBody, omit_absent, doc("Why a request was refused."), FIELD(request_id),
              FIELD(error_code), FIELD(message));

}  // namespace corvel::setupd::api
