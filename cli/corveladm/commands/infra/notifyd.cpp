/*
 * Provisions a zone that sends mail through Mailgun or SendGrid. The options are checked and three
 * secrets read from files before a client is opened; then the target CN and the alias are resolved
 * to uuids. Secrets, peers and the delivery choice go into the first-boot metadata,
 * with_zone_certs adds the certificate settings, and ZoneArgs builds the spec and provisions it.
 * The uuid from zone_for_alias must reach both the certificate token and the spec, because the
 * token is minted for that uuid.
 */
#include "corvel-record/table.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/infra/zone_inputs.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {

/// How the notification zone delivers mail.
enum class NotifydProviderArg { Mailgun, Sendgrid };
CORVEL_DESCRIBED_ENUM(NotifydProviderArg);

/// Which of the provider's API hosts a Mailgun delivery uses. The zone reads "united_states".
enum class MailgunRegionArg { UnitedStates, Europe };
CORVEL_DESCRIBED_ENUM(MailgunRegionArg);

// The second argument of a member is its wire name. The command line spells the US region
// `united-states`, as the default of --mailgun-region shows, so a renamed member has to be
// followed through both spellings.
CORVEL_ENUM(NotifydProviderArg, MEMBER(Mailgun, "mailgun").doc("Mailgun Messages API"),
            MEMBER(Sendgrid, "sendgrid").doc("SendGrid v3 Mail Send"));
CORVEL_ENUM(MailgunRegionArg,
            MEMBER(UnitedStates, "united_states").doc("The US API host, api.mailgun.net"),
            MEMBER(Europe, "europe").doc("The EU API host, api.eu.mailgun.net"));

namespace {

constexpr std::string_view NOTIFYD_SERVICE = "svc:/site/corvel-notifyd:default";

struct Provision {
  // These become the defaults of --alias, --ram-gb and --disk-gb when ZoneArgs::declare runs, so
  // the form has to be filled before parsing.
  ZoneArgs zone{.form = {.alias = "corvel-notifyd0", .ram_gb = 1, .disk_gb = 10}};
  FdbPeerArgs fdb;
  std::string domain, corveld_url;
  bool acme_staging = false;
  NotifydProviderArg provider{};
  // Optional because SendGrid has no use for it; the parser demands it only when the provider is
  // mailgun.
  std::optional<std::string> mailgun_domain;
  MailgunRegionArg mailgun_region{};
  std::string envelope_from, envelope_from_name;
  std::optional<std::string> reply_to;
  bool sandbox = false;
  std::filesystem::path api_key_file;
  std::string producer_id;
  std::filesystem::path producer_token_file;

  void declare(Args& a) {
    a.flatten(zone);
    a.flatten(fdb);
    a.add(domain, "--domain <DOMAIN>",
          "DC DNS zone apex. notifyd terminates TLS for notifyd.<domain> from its corvel-certs "
          "bundle so corveld can reach it over https");
    a.add(corveld_url, "--corveld-url <CORVELD_URL>",
          "corveld base URL over the admin network the corvel-certs agent fetches the zone's TLS "
          "bundle from");
    a.add(
        acme_staging, "--acme-staging",
        "DC certificates chain to the Let's Encrypt STAGING roots (adds those anchors so the zone "
        "can verify a staging bundle)");
    a.add(provider, "--provider <PROVIDER>", "Delivery backend").defaults_to("mailgun");
    a.add(mailgun_domain, "--mailgun-domain <MAILGUN_DOMAIN>",
          "Mailgun sending domain (required for --provider mailgun)")
        .required_if(provider, "mailgun");
    a.add(mailgun_region, "--mailgun-region <MAILGUN_REGION>", "Mailgun API region")
        .defaults_to("united-states");
    a.add(envelope_from, "--envelope-from <ENVELOPE_FROM>",
          "Envelope-from address every message is sent from");
    a.add(envelope_from_name, "--envelope-from-name <ENVELOPE_FROM_NAME>",
          "Envelope-from display name")
        .defaults_to("Corvel Cloud");
    a.add(reply_to, "--reply-to <REPLY_TO>", "Default reply-to address");
    a.add(sandbox, "--sandbox", "Provider test mode: the API accepts and drops the message");
    a.add(api_key_file, "--api-key-file <FILE>", "File holding the provider API key");
    a.add(producer_id, "--producer-id <PRODUCER_ID>", "Producer identity corveld authenticates as")
        .defaults_to("corveld");
    a.add(producer_token_file, "--producer-token-file <FILE>",
          "File holding the producer bearer token corveld presents");
  }
};

Result<> infra_notifyd_provision(Context& ctx, const Provision& args) {
  TRY(check_acme_staging(args.acme_staging));
  TRY(ctx.output.format());  // before the token is minted
  // Surrounding whitespace is trimmed, so the newline an editor adds doesn't become part of a
  // secret, and a file with nothing else in it stops the run. A bad path is also reported before
  // any request is sent.
  auto fdb_secret = TRY(read_notifyd_secret("fdb cluster secret", args.fdb.secret_file));
  auto api_key = TRY(read_notifyd_secret("provider API key", args.api_key_file));
  auto producer_token = TRY(read_notifyd_secret("producer token", args.producer_token_file));

  // SendGrid carries no settings, so it is the starting value and Mailgun replaces it. With
  // --mailgun-region left out, the region stored for Mailgun is the wire name "united_states".
  store::NotifydDelivery delivery{store::NotifydDelivery::SendGrid{}};
  if (args.provider == NotifydProviderArg::Mailgun) {
    // The parser already asks for the domain; this keeps the dereference below from reading an
    // empty optional if that rule changes.
    if (!args.mailgun_domain) return fail("--mailgun-domain is required for mailgun");
    delivery = {store::NotifydDelivery::Mailgun{
        .domain = *args.mailgun_domain,
        .region = std::string(record::wire_name(args.mailgun_region))}};
  }

  auto client = TRY(ctx.client());
  const auto cn = TRY(resolve::cn(client, args.zone.target_cn)).server_uuid;
  // A registered alias keeps its uuid and a new alias gets a random one. That is what lets a
  // re-run find the first run's zone instead of asking for a second.
  const auto zone = TRY(zone_for_alias(client, args.zone.alias));

  auto metadata = store::notifyd_first_boot_metadata({
      .fdb_cluster_secret = std::move(fdb_secret),
      .fdb_cluster_peers = args.fdb.peers,
      .envelope_from = args.envelope_from,
      .envelope_from_name = args.envelope_from_name,
      .api_key = std::move(api_key),
      .producer_id = args.producer_id,
      .producer_token = std::move(producer_token),
      .delivery = std::move(delivery),
      .reply_to = args.reply_to,
      .sandbox = args.sandbox,
  });
  // The zone always serves TLS.
  metadata =
      TRY(with_zone_certs(client, std::move(metadata), args.zone.alias, zone,
                          {.domain = args.domain,
                           .corveld_url = args.corveld_url,
                           .acme_staging = args.acme_staging,
                           .restart_fmris = {std::string(NOTIFYD_SERVICE)},
                           .failure = "mint the notifyd zone's certificate bootstrap token"}));

  // No NICs are passed, so ZoneArgs::spec supplies one: net0 on the control network, primary, with
  // the --gateway value.
  const auto spec = args.zone.spec({.zone = zone.id,
                                    .kind = store::InfraZoneKind::Notifyd,
                                    .alias = args.zone.alias,
                                    .metadata = std::move(metadata)});
  return args.zone.provision(ctx, client, spec, cn, "notifyd");
}

constexpr Command COMMANDS[] = {
    command<infra_notifyd_provision>("provision",
                                     "Provision a notifyd infra zone through the control plane")
        .details("Assembles the notifyd first-boot metadata (delivery config, FDB seed, producer "
                 "token) and runs the generic provisioning saga. The zone is internal only: "
                 "corveld reaches it over the admin network. Idempotent: a re-run with the same "
                 "alias converges rather than starting a second zone. Provision more than one "
                 "(distinct alias + IP) for an active-active set behind the shared `notifyd` "
                 "name."),
};

}  // namespace

// constinit has the group built at compile time, so a file that mounts it doesn't depend on the
// order in which static objects are initialized.
constinit const Command INFRA_NOTIFYD =
    group("notifyd", "Provision and manage notifyd (notification) zones", COMMANDS);

}  // namespace corveladm::commands
