/*
 * Surveys a silo's sign-in setup and can create the parts it lacks. Both commands connect a
 * backend and take a survey; showing prints it, while provisioning turns it into a plan and runs
 * that plan's procedures. The survey is the shared input: the plan, the run and the final report
 * are built from the same one. Option, output and secret directory checks come before the run, so
 * a refusal there leaves the silo untouched.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/identity/silo_identity/run.hpp"
#include "corveladm/identity/silo_identity/show.hpp"

namespace corveladm::commands {
namespace {

using namespace sso;

constexpr std::string_view SILO_HELP = "Silo name, uuid, or uuid prefix";

struct Show {
  Ref silo;
  ClientIds ids;
  std::optional<Path> secret_dir;

  void declare(Args& a) {
    a.add(silo, "<SILO>", SILO_HELP);
    a.flatten(ids);
    a.add(secret_dir, "--secret-dir <DIR>",
          "Where the silo's secret files are kept. Default: /var/corveladm/silo-identity/SILO-UUID "
          "on a headnode, otherwise a directory of the silo's own under this user's state "
          "directory");
  }
};

Result<> identity_show(Context& ctx, const Show& args) {
  // Checked before connecting, so an unsuitable output option fails without contacting the
  // backend.
  TRY(ctx.output.check_show());
  auto backend = TRY(Backend::connect(ctx, "reading a silo's sign-in"));
  return show_survey(ctx.output, TRY(survey(backend, args.silo, args.ids, args.secret_dir)));
}

// The silo, client ids and secret directory are the same inputs that Show takes, and go to the
// same survey() call, so both commands look at a silo in the same way.
struct Provision {
  Ref silo;
  std::optional<std::string> portal_url;
  ClientIds ids;
  std::optional<Path> secret_dir;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(silo, "<SILO>", SILO_HELP);
    a.add(portal_url, "--portal-url <URL>",
          "The portal's public URL, which sign-ins return to. Needed when the silo has no portal "
          "client yet; otherwise checked against it");
    a.flatten(ids);
    a.add(secret_dir, "--secret-dir <DIR>",
          "Where the new secrets are written, and where a run that stopped left them: a directory "
          "readable by you alone, created if missing. Default: "
          "/var/corveladm/silo-identity/SILO-UUID on a headnode, which outlives a reboot, "
          "otherwise a directory of the silo's own under this user's state directory. A re-run "
          "must name the same one");
    a.flatten(mutating);
  }
};

Result<> identity_provision(Context& ctx, const Provision& args) {
  TRY(ctx.output.format());
  // The steps depend on order: the clients belong in a realm whose trust must already be in place.
  // The shared mutating options include --keep-going, so it has to be turned away explicitly.
  if (args.mutating.keep_going)
    return fail(
        "--keep-going is refused here: a client created after a failed step could land in a realm "
        "corveld does not trust");

  auto backend = TRY(Backend::connect(ctx, "setting up a silo's sign-in"));
  const auto found = TRY(survey(backend, args.silo, args.ids, args.secret_dir));
  // The plan is derived from what the survey found, which is why a second run over a complete silo
  // has nothing left to create.
  const auto plan = TRY(plan_sign_in(found, args.portal_url));
  // The directory is checked ahead of the run, and only if the plan handles secrets. A plan
  // without them is not held up by an unusable directory.
  if (plan.touches_secrets()) TRY(found.secret_dir.check());

  const auto context = TRY(RunContext::create(PROGRAM, args.mutating, ctx.output));
  // The run works from the survey and plan above and also gathers progress, which is read back
  // after the procedures finish to write the report.
  SignInRun run(backend, found, plan);
  const auto outcome =
      TRY(run_procs(run.procedures(), context, PROGRAM, ctx.command, args.mutating));
  // Declining is a normal outcome: the command succeeds and prints no report.
  if (outcome == Outcome::Declined) return {};

  // With a document on standard output, the report goes beside the progress.
  const auto print = context.format ? eprint_raw : print_raw;
  // The full report is kept for a completed run. Another outcome that reaches this point prints
  // just the notes gathered so far, so a partial run is not presented as a finished setup.
  print(outcome == Outcome::Completed ? report_text(found, run.progress(), args.portal_url)
                                      : notes_text(run.progress()));
  return {};
}

constexpr Command COMMANDS[] = {
    command<identity_show>(
        "show",
        "Show the silo's realm, whether corveld trusts it, and its portal, CLI and registrar "
        "clients. Needs corveld as root (the local socket on a headnode, or a root SSO session) "
        "and duzazadov as a fleet operator (`corveladm login --sso`)"),
    command<identity_provision>(
        "provision",
        "Create what the silo's sign-in is missing: its realm, corveld's trust in that realm, and "
        "its portal, CLI and registrar clients, in that order. A second run changes nothing. New "
        "secrets are written to files readable by you alone, and the command says how to deliver "
        "them. Needs corveld as root (the local socket on a headnode, or a root SSO session) and "
        "duzazadov as a fleet operator (`corveladm login --sso`)")
        .details("The command never replaces corveld's trust in another issuer. corveld replaces a "
                 "binding whatever it held, though, so a bind by another operator between this "
                 "command's check and its own can be overwritten, and nothing stops an unbind "
                 "after the clients exist."),
};

}  // namespace

constinit const Command SILO_IDENTITY =
    group("identity",
          "Show or set up the silo's sign-in: its realm in duzazadov, corveld's trust in that "
          "realm, and its portal, CLI and registrar clients",
          COMMANDS);

}  // namespace corveladm::commands
