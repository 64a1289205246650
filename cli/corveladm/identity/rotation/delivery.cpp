/*
 * Carries the console's secret through a rotation or a plain delivery. begin and resume make their
 * checks and hand an Attempt to deliver, which calls run and turns a failure into advice for the
 * operator. run rotates or only reads the client, compares its generation, and then has the secret
 * verified, rolled out and verified again before the recovery file is removed. The tags Unchanged
 * and Superseded travel among an error's causes and decide whether that file is removed, declared
 * useless or named for --resume.
 */
#include "corveladm/identity/rotation/delivery.hpp"

#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/identity/resend.hpp"
#include "corveladm/identity/rotation/roll_out.hpp"

namespace corveladm::commands::sso {
namespace {

// The causes of the two failures that `--resume` has nothing to do for. After any other, the
// delivery may be half done.
struct Unchanged {};
struct Superseded {};

void print_overlap(const ClientView& client, std::string_view lead) {
  if (client.previous_secret_expires_at) {
    eprintln("{} {}", lead, *client.previous_secret_expires_at);
  } else {
    eprintln("no older secret is accepted");
  }
}

/// Adds to an unfinished delivery's failure how long there is to finish it.
Error until(const Error& failure, const ClientView& client) {
  // A superseded delivery cannot be finished, so it gets no deadline for finishing.
  if (failure.find<Superseded>()) return failure;

  if (const auto& end = client.previous_secret_expires_at)
    return failure.context(
        fmt::format("the replaced secret stays accepted until {}; finish before then", *end));
  return failure.context(
      "no older secret is accepted: a console still holding one has no SSO until this is finished");
}

// Works on its own copy of the record. The operation and its zones are added so that a later
// resume can tell whether that rollout covered the zones of its day.
void leave_running(Recovery record, const Path& file, const RolledOut& rollout) {
  record.operation_id = rollout.operation;
  record.operation_zones.clear();
  for (const auto& zone : rollout.plan.zones) record.operation_zones.push_back(zone.zone_uuid);

  // A failed rewrite is only reported, because the rollout is already under way and does not
  // depend on the file.
  if (const auto noted = rewrite_recovery(file, record); !noted)
    eprintln(
        "the recovery file does not name operation {} ({}); --resume will run the rollout again",
        rollout.operation, noted.error().joined());

  eprintln("the rollout is running as operation {0}; watch it with: corveladm operation show {0}",
           rollout.operation);
  eprintln(
      "then finish with: corveladm identity client rotate-secret --resume {}, which checks "
      "duzazadov and removes the file once the operation has succeeded, or runs the rollout again "
      "if it failed",
      file);
}

}  // namespace

Result<identity::SecretMatchView> check_secret(Clock& clock, Directory& directory, Uuid realm,
                                               Uuid client, const Secret& secret) {
  constexpr auto WHAT = "check the secret with duzazadov";
  const auto sent =
      with_resends(clock, {WHAT}, [&] { return directory.verify(realm, client, secret); });
  // The error goes through `scrubbed` before any context is added, since this request carried the
  // secret and its failure will be printed.
  if (!sent.answer) return scrubbed(sent.answer.error(), secret).context(WHAT);
  return sent.answer;
}

Delivery::Delivery(Directory directory, RenewingCorveld corveld, Clock& clock, Path rotations,
                   bool no_wait)
    : directory_(std::move(directory)),
      rollout_(std::move(corveld), clock),
      clock_(clock),
      rotations_(std::move(rotations)),
      no_wait_(no_wait) {}

Result<Delivery> Delivery::connect(Context& ctx, const Directory& directory, bool no_wait) {
  auto corveld = TRY(RenewingCorveld::connect(ctx.connection));
  auto rotations = TRY(rotations_dir());
  return Delivery(directory.renewing(ctx.connection), std::move(corveld), ctx.clock,
                  std::move(rotations), no_wait);
}

Result<RolloutPlan> Delivery::preflight() {
  auto plan = TRY(rollout_.plan());
  // Any running rollout stops a new rotation, whatever its generation. resumable is more lenient,
  // because there the running one may be its own.
  if (plan.running)
    return fail(
        "a console secret rollout is running: operation {0} (generation {1}). Let it end before "
        "rotating again (corveladm operation show {0}); if it is a run of yours that stopped, "
        "finish it with: corveladm identity client rotate-secret --resume FILE",
        plan.running->operation_id, plan.running->generation);

  TRY(deliverable(plan));
  return plan;
}

Result<Delivery::Resumable> Delivery::resumable(const Path& file) {
  auto record = TRY(read_recovery(file));
  if (record.realm != system_realm_id() || record.client_id != CONSOLE_CLIENT_ID)
    return fail(
        "the recovery file names client \"{}\" in realm {}, not {} in the System realm; only the "
        "admin console's rotation is finished here",
        record.client_id, record.realm, CONSOLE_CLIENT_ID);

  const auto row = TRY(directory_.get(record.realm, record.client)
                           .context("read the client the recovery file names"));
  // The file's client_id is only the file's word. The row is read from the service as well, so
  // that a wrong row id is caught before anything is rotated or rolled out.
  if (row.id != record.client || row.client_id != CONSOLE_CLIENT_ID ||
      row.kind != ClientKindView::Console)
    return fail(
        "the recovery file names row {}, which duzazadov holds as client \"{}\", not the admin "
        "console's",
        record.client, row.client_id);

  // A rollout that is running may be this rotation's own.
  auto plan = TRY(rollout_.plan());
  // While a rollout is running, blockers do not stop the resume. Should one have to be started
  // later, the roll-out code checks its fresh plan again.
  if (!plan.running) TRY(deliverable(plan));
  return Resumable{std::move(record), std::move(plan)};
}

Result<> Delivery::begin(const Recovery& record) {
  TRY(preflight());
  // Written after the preflight, so that a refusal leaves no file behind, and before deliver, so
  // that the secret is on disk by the time the service is asked to accept it.
  const auto file = TRY(
      write_recovery(rotations_, record).context("write the recovery file; nothing has changed"));
  return deliver({record, file, true});
}

Result<> Delivery::resume(const Path& file) {
  // Only the record is used; the roll-out asks for a fresh plan of its own.
  const auto record = TRY(resumable(file)).record;
  return deliver({record, file, false});
}

Result<> Delivery::deliver(const Attempt& attempt) {
  auto done = run(attempt);
  if (done) return {};

  const auto* word = attempt.record.deliver_only ? "delivery" : "rotation";
  // With nothing changed there is nothing to resume, so the file goes and the original failure is
  // returned as it is.
  if (done.error().find<Unchanged>()) {
    TRY(remove_file(attempt.file).context("remove {}", attempt.file));
    return done;
  }
  if (done.error().find<Superseded>())
    return std::move(done).context(
        "this {} cannot be finished: its secret will stop being accepted. Run a new rotation so "
        "every console holds the current secret; {} can be deleted",
        word, attempt.file);
  return std::move(done)
      .context("   finish with: corveladm identity client rotate-secret --resume {}", attempt.file)
      .context("the {} of {}'s secret did not finish", word, CONSOLE_CLIENT_ID);
}

Result<> Delivery::run(const Attempt& attempt) {
  const auto& record = attempt.record;
  const auto client = TRY(record.deliver_only ? read_client(attempt) : rotate(attempt));

  // A rotation from generation 4 must give 5, while a plain delivery must still find 4. If the row
  // says 6 in either case, someone else has rotated and this secret must not be rolled out.
  const uint64_t expected = record.from_generation + (record.deliver_only ? 0 : 1);
  if (client.secret_generation != expected)
    return Error::of(
        Superseded{},
        fmt::format("the client's secret is at generation {}, not {}: another rotation took over",
                    client.secret_generation, expected));

  const auto delivered = deliver_rotated(attempt, client);
  // From here on the client is known to be at the expected generation, so each failure except a
  // superseded one also says how long an older secret is accepted.
  if (!delivered) return until(delivered.error(), client);
  return {};
}

Result<ClientView> Delivery::read_client(const Attempt& attempt) {
  auto client = directory_.get(attempt.record.realm, attempt.record.client);
  if (client) return client;

  const Error reason = scrubbed(client.error(), attempt.record.secret);
  // A read changes nothing, so a fresh attempt may drop its file. A resumed one keeps it, because
  // an earlier run may have left a rollout behind.
  if (attempt.fresh) return reason.wrapped_in(Unchanged{}, "read the client; nothing has changed");
  return reason.context("read the client");
}

Result<ClientView> Delivery::rotate(const Attempt& attempt) {
  const auto& record = attempt.record;
  // The request is built from the record alone, so a resend and a later --resume both ask for the
  // same secret from the same generation.
  const auto sent = with_resends(clock_, {"rotate the secret"}, [&] {
    return directory_.rotate(record.realm, record.client, record.request());
  });
  if (sent.answer) return sent.answer;

  const Error& failure = sent.answer.error();
  const Error reason = scrubbed(failure, record.secret);
  // All three conditions are needed before the file may be removed. If the first send is lost and
  // the second refused, may_have_landed is true because two were sent: the first may have rotated
  // the secret, and the file may hold the only copy.
  if (refusal(failure) && !sent.may_have_landed && attempt.fresh)
    return reason.wrapped_in(Unchanged{}, "rotate the secret; nothing has changed");
  // Tested after the case above, so a conflict that gets here comes from a resumed or doubtful
  // attempt. The file is then kept, and the operator is told that it can be deleted.
  if (refused_with(failure, AdminErrorCode::ConcurrentUpdate))
    return reason.wrapped_in(Superseded{}, "another rotation took over");
  return reason.context("rotate the secret");
}

Result<> Delivery::deliver_rotated(const Attempt& attempt, const ClientView& client) {
  const auto& record = attempt.record;
  const uint64_t generation = client.secret_generation;
  // Handed to the roll-out, which calls it before each start. It captures by reference, which
  // holds because roll_out returns before these locals go.
  const auto still_current = [&] { return ensure_current(record, generation); };

  // Asked before the roll-out, so that no zone is given a secret that the service does not hold as
  // the current one.
  TRY(confirm_current(record));
  const auto rollout =
      TRY(roll_out(rollout_, clock_, {record, generation, no_wait_, still_current}));
  // Under no_wait the delivery ends here as a success, but the file stays: a later --resume has to
  // confirm the outcome and remove it.
  if (!rollout.delivered) {
    leave_running(record, attempt.file, rollout);
    print_overlap(client, "the replaced secret stays accepted until");
    return {};
  }

  // A rollout can take long enough for another rotation to happen. The generation is compared
  // first because a change there is tagged Superseded; a failed confirm_current carries no tag and
  // would lead to advice to resume.
  TRY(still_current());
  TRY(confirm_current(record));
  // Comes last, since a failure in any step before it still needs the file.
  TRY(remove_file(attempt.file).context("remove {}", attempt.file));

  eprintln("{}'s secret is at generation {}, delivered to {} by operation {}", CONSOLE_CLIENT_ID,
           generation, join(aliases(rollout.plan), ", "), rollout.operation);
  print_overlap(client, "the replaced secret stops being accepted at");
  return {};
}

Result<> Delivery::confirm_current(const Recovery& record) {
  const auto verdict =
      TRY(check_secret(clock_, directory_, record.realm, record.client, record.secret));
  // Matching another of the client's secrets is not enough: any verdict but Current is a failure.
  if (verdict == identity::SecretMatchView::Current) return {};
  return fail("duzazadov does not hold {} as {}'s current one (it is {})",
              record.deliver_only ? "this secret" : "the new secret", record.client_id, verdict);
}

Result<> Delivery::ensure_current(const Recovery& record, uint64_t generation) {
  const auto client =
      TRY(directory_.get(record.realm, record.client).context("read the client again"));
  if (client.secret_generation == generation) return {};
  return Error::of(Superseded{},
                   fmt::format("the client's secret moved to generation {} during the "
                               "delivery: another rotation took over",
                               client.secret_generation));
}

}  // namespace corveladm::commands::sso
