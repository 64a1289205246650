#include "corvel-setupd/service/service.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/args.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/identity.hpp"
#include "corvel-setupd/service/media.hpp"
#include "corvel-setupd/service/operations.hpp"
#include "corvel-setupd/service/server.hpp"

namespace corvel::setupd {
namespace {

constexpr Logger LOG{"corvel_setupd"};

ApplyConfig apply_config_of(const ServiceArgs& args) {
  return ApplyConfig{.state_dir = args.state_dir,
                     .corveladm = args.corveladm,
                     .scratch_dir = default_scratch_dir(),
                     .channel = args.channel,
                     .image_dir = args.image_dir,
                     .banner_to = args.banner_to};
}

std::optional<config::Answers> media_answers(const std::optional<Path>& path) {
  if (!path) return std::nullopt;
  auto answers = media::load_answers(*path);
  if (answers) return std::move(*answers);
  cli::print_raw(fmt::format("\nThe answers on the install media cannot be used: {}\n\n",
                             answers.error().joined()));
  return std::nullopt;
}

bool boots_the_installer(std::string_view bootparams) {
  for (std::string_view line : lines(bootparams)) {
    if (line.starts_with("corvel_installer=")) return true;
  }
  return false;
}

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
  TRY(make_directories(args.state_dir).context("create {}", args.state_dir));
  auto ctx = std::make_shared<Ctx>();
  ctx->apply_config = apply_config_of(args);

  const std::vector<std::string> names = certificate_names(args);
  const TlsMaterial tls = TRY(load_or_create_tls(args.state_dir, names));
  ctx->media_answers = media_answers(args.answers);

  // The host's own tools answer only on the platform, or in the stand-in host; elsewhere the
  // service runs off-node, and what they would have said stays empty.
  if (auto gate = open_host()) ctx->runner.emplace(*gate);
  if (ctx->runner) ctx->bootparams = ctx->runner->run_output("/bin/bootparams", {}).value_or("");

  ctx->pairing = std::make_shared<Pairing>(ctx->apply_config.tokens_path());
  ctx->events = std::make_shared<EventLog>(ctx->apply_config.log_path());
  if (ctx->runner) {
    if (auto estimate = ctx->runner->run_code_output("/usr/sbin/dumpadm", {"-e"}))
      ctx->dump_estimate = std::move(estimate->out);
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

  const auto urls = console::page_addresses(names, server->port());
  show_banner(args, urls, ctx->pairing->pin(), tls, boots_the_installer(ctx->bootparams));

  TRY(server->wait().context("installer listener failed"));
  return {};
}

}  // namespace corvel::setupd
