/*
 * Fills one shared `Ctx` with what the machine and the install media say, then serves the
 * installer over HTTPS until the listener stops. `run_service` depends on its order: the state
 * directory comes before the TLS material, the runner before the probes that use it, and the
 * probes before the router shares the context. The banner waits for the server, whose port it
 * shows. An install that starts by itself comes after the banner, so that the operator can already
 * reach the service.
 */
#include "corvel-setupd/service/service.hpp"

#include <filesystem>

#include <unistd.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/args.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/http/operations.hpp"
#include "corvel-setupd/service/http/server.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/media.hpp"
#include "corvel-setupd/service/start/start_modes.hpp"
#include "corvel-setupd/service/storage/controllers.hpp"
#include "corvel-setupd/service/storage/detach.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd {
namespace {

constexpr Logger LOG{"corvel_setupd"};

// The execute bit alone is not enough, since a directory carries it too. Both tests follow
// symbolic links, so a link to a program counts as one.
bool is_program(const Path& path) {
  return std::filesystem::is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

/// The program that runs genesis, found now: the install copies it onto the new pool only after
/// the disks were erased, too late to find out that it is missing.
Result<Path> corveladm_program(const Path& named) {
  // A name with a slash is a path and is returned as it was given, without a search of PATH;
  // `./corveladm` is tried in the working directory alone.
  if (named.native().find('/') != std::string::npos) {
    if (is_program(named)) return named;
    return fail("{} is not a program this machine can run (--corveladm)", named.string());
  }
  const std::string path = nonempty_env_var("PATH").value_or("");
  for (std::string_view folder : split(path, ":")) {
    // An empty PATH entry means the working directory, as in a shell: `/usr/bin::/sbin` tries
    // `/usr/bin`, then `.`, then `/sbin`. The hit is made absolute so that it still names the same
    // file if the working directory changes.
    const Path candidate = Path(folder.empty() ? "." : folder) / named;
    if (is_program(candidate)) return std::filesystem::absolute(candidate);
  }
  return fail("no program {} on PATH ({}); name it with --corveladm", named.string(), path);
}

// Both pool probes share this condition, so they run or are skipped together. A facts file
// describes some machine that need not be this one, so its presence rules out a look at the local
// disks.
bool looks_at_the_disks(const ServiceArgs& args, const Ctx& ctx) {
  return !args.resume && !args.facts && ctx.runner;
}

/// The installed system's pools on the disks, unless the install was resumed or runs off-node.
std::vector<storage::ImportablePool> installed_pools(const ServiceArgs& args, const Ctx& ctx) {
  if (!looks_at_the_disks(args, ctx)) return {};
  auto found = storage::installed_here(*ctx.runner);
  if (found) return std::move(*found);
  // A failed search returns the same empty list as a search that finds nothing. This warning is
  // what tells the two apart, and start-up goes on.
  cli::print_raw(fmt::format(
      "\nwarning: cannot look for an installed system on this machine's disks ({}); the "
      "installer looks again before it writes to any disk.\n\n",
      found.error().joined()));
  return {};
}

/// The installed system's pools that are imported, which a storage phase that stopped half-way
/// leaves so; looked for as `installed_pools` looks.
std::optional<storage::ImportedPools> imported_pools(const ServiceArgs& args, const Ctx& ctx) {
  if (!looks_at_the_disks(args, ctx)) return std::nullopt;
  auto found = storage::imported_here(*ctx.runner);
  if (found) return std::move(*found);
  cli::print_raw(fmt::format(
      "\nwarning: cannot look for the imported pools of an installed system ({}); the installer "
      "looks again before it writes to any disk.\n\n",
      found.error().joined()));
  // The caller sees no difference between a failed probe and a skipped one: `imported` is empty
  // after both.
  return std::nullopt;
}

// The channel set here is the service's default. `start_apply` works on its own copy of this
// configuration, where an approval may name another channel.
ApplyConfig apply_config_of(const ServiceArgs& args, Path corveladm) {
  return ApplyConfig{.state_dir = args.state_dir,
                     .corveladm = std::move(corveladm),
                     .scratch_dir = default_scratch_dir(),
                     .channel = args.channel,
                     .image_dir = args.image_dir,
                     .banner_to = args.banner_to};
}

// Unusable answers do not stop the service: the reason is printed and the result is empty, so a
// browser can still be used, while `approve_unattended` will find nothing to approve.
std::optional<config::Answers> media_answers(const std::optional<Path>& path,
                                             std::vector<config::Finding>& skipped_keys) {
  if (!path) return std::nullopt;
  auto answers = media::load_answers(*path, &skipped_keys);
  if (answers) return std::move(*answers);
  cli::print_raw(fmt::format("\nThe answers on the install media cannot be used: {}\n\n",
                             answers.error().joined()));
  return std::nullopt;
}

// Any value after the equals sign counts, but the name must open its line. Empty boot parameters,
// as when no runner is there, give false.
bool boots_the_installer(std::string_view bootparams) {
  for (std::string_view line : lines(bootparams)) {
    if (line.starts_with("corvel_installer=")) return true;
  }
  return false;
}

// With `banner_to` set, the PIN goes to that console alone and the ordinary output gets the banner
// without it. A failed console write is logged and does not stop the service.
void show_banner(const ServiceArgs& args, const std::vector<std::string>& urls,
                 const std::string& pin, const TlsMaterial& tls, bool from_media) {
  if (!args.banner_to) {
    cli::print_raw(console::banner(urls, pin, tls.fingerprint, from_media, args.resume) + "\n");
    return;
  }
  cli::print_raw(console::banner(urls, std::nullopt, tls.fingerprint, from_media, args.resume) +
                 "\n");
  const auto written = console::write_console(
      *args.banner_to, console::banner(urls, pin, tls.fingerprint, from_media, args.resume));
  if (!written)
    LOG.warn("cannot write the banner to {}: {}", args.banner_to->string(),
             written.error().joined());
}

}  // namespace

Result<> run_service(Process&, const ServiceArgs& args) {
  detach::listen_to_stdin();
  TRY(make_directories(args.state_dir).context("create {}", args.state_dir));
  auto ctx = std::make_shared<Ctx>();
  ctx->apply_config = apply_config_of(args, TRY(corveladm_program(args.corveladm)));

  // The same names go into the certificate and, further down, into the addresses on the banner, so
  // that the addresses shown are ones the certificate was requested for.
  const std::vector<std::string> names = certificate_names(args);
  const TlsMaterial tls = TRY(load_or_create_tls(args.state_dir, names));
  ctx->media_answers = media_answers(args.answers, ctx->media_skipped_keys);

  // The host's own tools answer only on the platform, or in the stand-in host; elsewhere the
  // service runs off-node, and what they would have said stays empty.
  if (auto gate = open_host()) ctx->runner.emplace(*gate);
  if (ctx->runner) ctx->bootparams = ctx->runner->run_output("/bin/bootparams", {}).value_or("");
  ctx->installed = installed_pools(args, *ctx);
  ctx->imported = imported_pools(args, *ctx);

  ctx->pairing = std::make_shared<Pairing>(ctx->apply_config.tokens_path());
  ctx->events = std::make_shared<EventLog>(ctx->apply_config.log_path());
  // The lines kept from a run that this process did not see end are not a step that is running.
  if (!args.resume && ctx->events->since(0).next_offset > 0)
    ctx->events->push("The installer started again; the lines above are from its run before.");
  // Both probes are optional. When one fails, its field keeps its initial value and `plan_reply`
  // passes that on to the planning code.
  if (ctx->runner) {
    if (auto estimate = ctx->runner->run_code_output("/usr/sbin/dumpadm", {"-e"}))
      ctx->dump_estimate = std::move(estimate->out);
    if (auto prtconf = ctx->runner->run_output("/usr/sbin/prtconf", {"-pv"}))
      ctx->hiding_mode = controllers::hiding_mode(*prtconf);
  }
  ctx->facts_path = args.facts;

  Handlers handlers = bind_operations();
  auto router = std::make_shared<const Router>(ctx, std::move(handlers));
  const ServerSettings settings{.address = args.listen.address.to_string(),
                                .port = args.listen.port,
                                .cert_pem = tls.cert_pem,
                                .key_pem = tls.key_pem};
  auto server = TRY(HttpsServer::start(settings, router)
                        .context("start the installer listener on {}", args.listen.to_string()));

  // The port is the one the running server reports, not the one in the arguments, so this has to
  // follow the start.
  const auto urls = console::page_addresses(names, server->port());
  const bool from_media = boots_the_installer(ctx->bootparams);
  {
    // The server has started and its handlers share this context, so the banner parts are stored
    // under their mutex, which is held until the first banner is out.
    const std::lock_guard lock(ctx->banner_mutex);
    ctx->banner = console::BannerParts{.urls = urls,
                                       .fingerprint = tls.fingerprint,
                                       .from_media = from_media,
                                       .resumed = args.resume};
    show_banner(args, urls, ctx->pairing->pin(), tls, from_media);
  }
  // The callback holds the context weakly: it does not prolong its life, and a key pressed after
  // the context is gone does nothing.
  detach::on_pin_key([weak = std::weak_ptr<Ctx>(ctx)] {
    if (const auto held = weak.lock()) reopen_pairing(*held);
  });
  if (!ctx->installed.empty())
    cli::print_raw(fmt::format("\n{}\n\n", storage::installed_on_disks(ctx->installed)));
  if (ctx->imported)
    cli::print_raw(fmt::format("\n{}\n\n", storage::imported_notice(*ctx->imported)));
  // `--resume` wins when both modes are given. An error from `resume` ends the service here,
  // whereas `approve_unattended` prints its own refusal and returns nothing, so serving goes on.
  if (args.resume) {
    TRY(resume(*ctx));
  } else if (args.unattended) {
    approve_unattended(*ctx, *args.unattended);
  }

  TRY(server->wait().context("installer listener failed"));
  return {};
}

namespace {

std::string service_help(const args::Command&) {
  return "{about-with-newline}\n{usage-heading} {usage}\n\n{all-args}\n"
         "`corvel-setupd netup --help` describes bringing up a static admin network; "
         "`corvel-setupd net-ask --help` asking for one at the console; `corvel-setupd "
         "check-disks --help` looking for an installed system.";
}

}  // namespace

// `constinit` makes the compiler reject an initialiser that would have to run at start-up, so the
// command is complete before any dynamic initialisation in other files can read it.
constinit const args::Command SERVICE =
    args::command<run_service>("corvel-setupd", "Corvel Cloud node-zero installer service")
        .version(VERSION)
        .help_template(service_help);

}  // namespace corvel::setupd
