// `identity client rotate-secret`. The admin console's new secret is delivered to its zones; any
// other client's is handed to the operator.
#include "corvel-base/text.hpp"
#include "corveladm/commands/identity/change.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/identity/client_secret.hpp"
#include "corveladm/identity/rotation/delivery.hpp"
#include "corveladm/views/identity.hpp"

namespace corveladm::commands {
namespace {

using namespace sso;

constexpr std::string_view PURPOSE = "rotating a client's secret";

struct RotateArgs {
  // Empty only together with `--resume`, so `rotate_secret` may dereference it once it has ruled
  // `resume` out.
  std::optional<std::string> client;
  RealmArgs realm;
  // Empty and 0 differ: empty leaves the default overlap in force, while 0 stops every older
  // secret at once.
  std::optional<uint32_t> overlap;
  bool replace_pending = false;
  SecretArgs secret;
  bool no_deliver = false;
  bool no_wait = false;
  std::optional<Path> resume;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(client, "<CLIENT>", "The client, by client id or row id").required_unless(resume);
    a.flatten(realm);
    a.add(overlap, "--overlap <SECS>",
          "Seconds the replaced secret stays accepted: default 3600, at most 86400. 0 stops every "
          "older secret at once, which is the answer to a leaked one");
    a.add(replace_pending, "--replace-pending",
          "Replace the new secret of a rotation still in its overlap, keeping the secret that "
          "rotation replaced. For a new secret lost before it reached anyone");
    a.flatten(secret);
    a.add(no_deliver, "--no-deliver",
          "For the admin console's client: rotate, and leave starting the rollout to the corveld "
          "zones to you");
    a.add(no_wait, "--no-wait",
          "Start the rollout and return; --resume with the recovery file then finishes once it has "
          "succeeded, or runs it again if it failed");
    // The recovery file already fixes the client, the secret and how it is rotated, so flags that
    // would choose them again are refused. `--no-wait` stays allowed because it concerns just this
    // run.
    a.add(resume, "--resume <FILE>",
          "Finish a console rotation from the recovery file a run that stopped named: verify the "
          "secret, start the rollout or watch the one running, and finish")
        .conflicts_with(client, realm, overlap, replace_pending, no_deliver, secret);
    a.flatten(mutating);
  }
};

// Stops a second rotation from starting while the secret replaced by the first is still accepted,
// unless the operator says what should happen to the older secrets. An empty `overlap` does not
// equal `0u`, so leaving the flag out is refused here just like `--overlap 600`.
Result<> overlap_guard(const ClientView& client, const RotateArgs& args) {
  if (!client.previous_secret_expires_at || args.replace_pending || args.overlap == 0u) return {};
  return fail(
      "an earlier rotation's replaced secret is accepted until {}: finish delivering that rotation "
      "and wait, pass --overlap 0 to stop every older secret now, or --replace-pending to replace "
      "that rotation's new secret",
      *client.previous_secret_expires_at);
}

// The counterpart of `overlap_guard` for a secret that is current already. Both flags ask for
// something only a rotation does, so accepting them would let the operator believe that an older
// secret had been stopped. `--overlap 0` passes when no older secret is accepted, since what it
// asks for is then already so.
Result<> deliver_only_guard(const ClientView& client, const RotateArgs& args) {
  if (args.replace_pending)
    return fail(
        "duzazadov already holds this secret as {}'s current one, so there is no pending secret to "
        "replace: leave --replace-pending out to deliver it",
        client.client_id);
  if (args.overlap == 0u && client.previous_secret_expires_at)
    return fail(
        "duzazadov already holds this secret as {}'s current one, and the secret it replaced is "
        "accepted until {}: delivering it stops nothing. To stop every older secret now, rotate to "
        "a new secret with --overlap 0",
        client.client_id, *client.previous_secret_expires_at);
  return {};
}

// Takes the client as it was read before the request: at generation 4 it says "4 to 5".
std::string rotation_line(const ClientView& client) {
  return fmt::format("rotate {}'s secret, generation {} to {}", client.client_id,
                     client.secret_generation, client.secret_generation + 1);
}

// Expects the client as the service returned it after the rotation. Its expiry then belongs to the
// secret just replaced and is the real deadline for delivery. The view from before the rotation
// would give the deadline of an earlier secret, or none.
std::string where_it_goes(const ClientView& client) {
  const auto deadline =
      client.previous_secret_expires_at
          ? fmt::format("before {}, when the replaced secret stops being accepted",
                        *client.previous_secret_expires_at)
          : "now: no older secret is accepted";
  switch (client.kind) {
    case ClientKindView::Console:
      return fmt::format(
          "deliver it {}: rotate-secret {} --secret-from FILE starts the corveld operation that "
          "writes it to every corveld zone and restarts each console",
          deadline, CONSOLE_CLIENT_ID);
    case ClientKindView::Portal:
      return fmt::format(
          "deliver it to the portal {}: corvel:duzazadov_portal_client_secret in the portal's "
          "zone, then restart the portal",
          deadline);
    case ClientKindView::Registrar:
      return fmt::format(
          "deliver it {}: the registrar's entry in corveld's "
          "corvel:duzazadov_registrar_credentials",
          deadline);
    default:
      return fmt::format("deliver it to whatever presents {} {}", client.client_id, deadline);
  }
}

// `client` is still the view from before the request, so its generation plus one is what a landed
// rotation would show. Read at 4, a realm that now shows 5 took the new secret, and one that shows
// 4 did not. When the request surely did not land there is nothing to compare, and the hint is
// needed only for a file this run wrote: with `--secret-from` the operator's command already names
// the file.
void print_unfinished_hint(const ClientView& client, const SecretArgs& secret,
                           bool may_have_landed) {
  if (secret.file() && may_have_landed) {
    eprintln(
        "the new secret is in {0}. The rotation may have landed: if `corveladm identity client "
        "show {1} --realm {2}` puts the secret at generation {3}, it did, and {0} holds the "
        "client's current secret. If the generation has not moved, run the same command with "
        "--secret-from {0} once the cause is fixed",
        *secret.file(), client.client_id, client.realm_id, client.secret_generation + 1);
  } else if (secret.secret_file) {
    eprintln(
        "the new secret is in {0}; once the cause is fixed, run the same command with "
        "--secret-from {0}",
        *secret.secret_file);
  }
}

Result<> rotate_and_hand_over(Context& ctx, Directory& directory, const ClientView& client,
                              const RotateArgs& args) {
  // Built once, outside the resent lambda, so each attempt carries the same secret and the same
  // starting generation. A new secret per attempt would leave it open which one the service had
  // kept.
  const Rotation rotation{TRY(args.secret.obtain(ctx.output)), client.secret_generation,
                          args.overlap, args.replace_pending};
  auto sent = with_resends(ctx.clock, {"rotate the secret"},
                           [&] { return directory.rotate(client.realm_id, client.id, rotation); });
  // Must come before the `TRY` below, which returns on failure: the operator would otherwise not
  // learn that the secret file may hold the current secret.
  if (!sent.answer) print_unfinished_hint(client, args.secret, sent.may_have_landed);
  const auto rotated = TRY(std::move(sent.answer).context("rotate the secret"));

  TRY(print_changed(ctx.output, views::oauth_client_show(rotated)));
  // Handed over only after the service has accepted it, so a refused secret is not presented as
  // the client's new one.
  args.secret.hand_over(rotation.secret, "the new secret");
  eprintln("{}", where_it_goes(rotated));
  return {};
}

// The path for every client whose secret the operator delivers, including the console's under
// `--no-deliver`. All refusals come before the confirmation. The demand for a secret flag matters
// most: after a rotation with no place to put the secret, nobody could recover it from the hash.
Result<> rotate_only(Context& ctx, Directory& directory, const ClientView& client,
                     const RotateArgs& args) {
  TRY(overlap_guard(client, args));
  if (!args.secret.any())
    return fail(
        "duzazadov keeps only the new secret's hash: pass --secret-file FILE, --secret-from FILE "
        "or --show-secret");
  // Tried on an empty view first, so an output choice that cannot be met fails while the old
  // secret is still the current one, not after the rotation.
  TRY(check_fields(ctx.output, views::oauth_client_show({})));

  const record::Object facts{{"client_id", client.client_id},
                             {"from_generation", client.secret_generation}};
  return ctx.confirm_and_run(args.mutating,
                             {"rotate the client's secret", rotation_line(client), facts},
                             [&] { return rotate_and_hand_over(ctx, directory, client, args); });
}

/// The record of a console rotation, or of the mere delivery of a secret that is current already.
Result<Recovery> console_record(Context& ctx, Directory& directory, const ClientView& client,
                                const RotateArgs& args) {
  if (args.secret.secret_file || args.secret.show_secret)
    return fail(
        "the console's new secret is kept in the delivery's recovery file; --secret-file and "
        "--show-secret go with --no-deliver");

  Recovery record{.realm = client.realm_id,
                  .client = client.id,
                  .client_id = client.client_id,
                  .from_generation = client.secret_generation};
  if (args.secret.secret_from) {
    record.secret = TRY(read_secret_file(*args.secret.secret_from));
    // The service decides what a given secret means. If it is the current one, an earlier run has
    // already rotated it in, perhaps with its answer lost, and only the delivery is left. With
    // another match result it is treated as a new secret to rotate in. This makes it possible to
    // repeat a command with the same file without rotating twice.
    record.deliver_only = TRY(check_secret(ctx.clock, directory, client.realm_id, client.id,
                                           record.secret)) == identity::SecretMatchView::Current;
  } else {
    record.secret = generate_secret();
  }

  // The overlap settings enter the record only when there is a rotation to apply them to. For a
  // mere delivery they keep their defaults, even if `--overlap` was given.
  if (record.deliver_only) {
    TRY(deliver_only_guard(client, args));
  } else {
    TRY(overlap_guard(client, args));
    record.overlap_secs = args.overlap;
    record.replace_pending = args.replace_pending;
  }
  return record;
}

// The hour in the first case is the default of 3600 seconds that the help of `--overlap` promises,
// so the two texts have to change together. `--overlap 600` reads "600s".
std::string overlap_text(std::optional<uint32_t> overlap) {
  if (!overlap) return "the replaced secret stays accepted for an hour";
  if (*overlap == 0) return "no overlap: every older secret stops at once";
  return fmt::format("the replaced secret stays accepted for {}s", *overlap);
}

// Reached after `deliver_only_guard`, so an `--overlap` seen here is harmless but without effect,
// and the line says so instead of dropping it silently.
std::string deliver_only_line(const ClientView& client, const RotateArgs& args) {
  return fmt::format(
      "deliver {}'s secret as it stands: duzazadov already holds it as the current one, generation "
      "{}, so nothing is rotated{}",
      client.client_id, client.secret_generation,
      args.overlap ? "; --overlap changes nothing, since the overlap was set when it was rotated in"
                   : "");
}

// Shared by new and resumed deliveries so that both are confirmed in the same terms. The first
// line is the caller's, as is any line or fact it adds afterwards. The zones are taken from the
// plan, not from the record, because a resumed run has to show where the secret goes now.
Summary delivery_summary(std::string first_line, const Recovery& record, const RolloutPlan& plan,
                         bool no_wait) {
  auto rollout_line = fmt::format(
      "start the corveld operation that writes it to the corveld zone(s) {} and restarts the admin "
      "console in each, one at a time{}",
      join(aliases(plan), ", "), no_wait ? ", and return" : ", and watch it");
  return {{std::move(first_line), std::move(rollout_line)},
          record::Object{{"client_id", record.client_id},
                         {"from_generation", record.from_generation},
                         {"zones", aliases(plan)}}};
}

// The record is settled first, since whether the secret is rotated or only delivered decides the
// wording of everything after it. The preflight then supplies the zones, so the operator confirms
// actual targets. `begin` runs only inside `confirm_and_run`, and it receives the very record that
// the summary was built from.
Result<> rotate_console(Context& ctx, Directory& directory, const ClientView& client,
                        const RotateArgs& args) {
  auto record = TRY(console_record(ctx, directory, client, args));
  auto delivery = TRY(Delivery::connect(ctx, directory, args.no_wait));
  const auto plan = TRY(delivery.preflight());

  const bool rotates = !record.deliver_only;
  auto summary =
      delivery_summary(rotates ? rotation_line(client) + "; " + overlap_text(args.overlap)
                               : deliver_only_line(client, args),
                       record, plan, args.no_wait);
  summary.lines.push_back(fmt::format(
      "keep it in a recovery file under {} until the delivery is done", delivery.rotations()));
  summary.facts.set("rotates", rotates);

  const auto* name =
      rotates ? "rotate and deliver the console's secret" : "deliver the console's secret";
  return ctx.confirm_and_run(args.mutating, name, summary, [&] {
    // Set when the action runs, so time spent waiting at the confirmation does not make the record
    // look older than it is.
    record.created_at = ctx.clock.now();
    return delivery.begin(record);
  });
}

// The record and plan read here serve the summary only. `resume` gets the file again, not this
// record, so the file stays the one source of what is to be finished.
Result<> resume_console(Context& ctx, const Path& file, const RotateArgs& args) {
  const auto directory = TRY(Directory::connect(ctx.connection, PURPOSE));
  auto delivery = TRY(Delivery::connect(ctx, directory, args.no_wait));
  const auto [record, plan] = TRY(delivery.resumable(file));

  auto summary = delivery_summary(
      fmt::format("finish {} {}'s secret from {}", record.deliver_only ? "delivering" : "rotating",
                  record.client_id, file),
      record, plan, args.no_wait);
  // A rollout under way may belong to an earlier run of this rotation or to something else, and
  // this cannot be told yet. The added line therefore says "if it is this rotation's" and gives
  // its id and generation for comparison.
  if (plan.running)
    summary.lines.push_back(fmt::format(
        "or watch the rollout running now, operation {} (generation {}), if it is this rotation's",
        plan.running->operation_id, plan.running->generation));

  return ctx.confirm_and_run(args.mutating, "finish delivering the console's secret", summary,
                             [&] { return delivery.resume(file); });
}

Result<> rotate_secret(Context& ctx, const RotateArgs& args) {
  // Comes first because a resumed run has no client argument: the lookup below would dereference
  // an empty optional.
  if (args.resume) return resume_console(ctx, *args.resume, args);

  auto realm = TRY(args.realm.open(ctx, PURPOSE));
  const auto client = TRY(find_client(realm.directory, *args.client, realm.id));
  if (!client.confidential)
    return fail("client {} is public: it holds no secret to rotate", client.client_id);

  // The console's client normally takes the recorded delivery. `--no-deliver` sends it down the
  // same path as other clients, and there a secret flag becomes mandatory, whereas
  // `console_record` refuses `--secret-file` and `--show-secret`.
  if (client.kind == ClientKindView::Console && !args.no_deliver)
    return rotate_console(ctx, realm.directory, client, args);
  return rotate_only(ctx, realm.directory, client, args);
}

}  // namespace

constinit const Command IDENTITY_CLIENT_ROTATE_SECRET =
    command<rotate_secret>(
        "rotate-secret",
        "Rotate a client's secret, keeping the replaced one accepted for an overlap")
        .details(
            "For the admin console's client, corvel-admin, the new secret is delivered too: a "
            "corveld operation writes it to every corveld zone and restarts each console in "
            "turn, and the command watches it. A run that stops names a recovery file; finish "
            "it with --resume. For any other client the secret is kept like a new client's, "
            "and delivering it is yours to do.");

}  // namespace corveladm::commands
