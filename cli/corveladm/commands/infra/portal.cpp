/*
 * Provisions the portal zone, with one NIC on the control network or a second one on an external
 * network. Flags and secret files are checked before any request; then the CN and alias are
 * resolved, the metadata is built from the options and, unless --no-tls is given, with_zone_certs
 * adds the certificate settings. The NIC list is chosen last and ZoneArgs does the provisioning.
 * Exactly one NIC is primary in either layout, and the uuid used for the certificate token is the
 * one that goes into the spec.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/infra/zone_inputs.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {
namespace {

constexpr std::string_view PORTAL_SERVICE = "svc:/site/corvel-portal:default";

struct Provision {
  // The gateway help is replaced because --gateway loses its effect once an external address is
  // given: net0 is then built without a gateway. Alias, RAM and disk are only defaults for the
  // matching options.
  ZoneArgs zone{.form = {.alias = "corvel-portal0",
                         .ram_gb = 2,
                         .disk_gb = 25,
                         .gateway_help =
                             "Control-network gateway. Ignored when --external-ip is set (the "
                             "admin net is on-link; the external NIC carries the default route)"}};
  std::string domain, corveld_url, realm, client_id;
  std::filesystem::path client_secret_file;
  FdbPeerArgs fdb;
  std::optional<std::string> public_url, public_silo_id;
  // This option switches the NIC layout. The netmask and gateway are required only with it, and
  // the external tag, VLAN and MTU are ignored without it.
  std::optional<std::string> external_ip;
  std::string external_nic_tag;
  std::optional<std::string> external_netmask, external_gateway;
  uint16_t external_vlan = 0;
  uint32_t external_mtu = 0;
  bool acme_staging = false, allow_insecure = false, no_tls = false;

  void declare(Args& a) {
    a.flatten(zone);
    a.add(domain, "--domain <DOMAIN>",
          "DC DNS zone apex; the portal is served at portal.<domain> and reaches duzazadov at "
          "auth.<domain>");
    a.add(corveld_url, "--corveld-url <CORVELD_URL>",
          "corveld base URL over the network the portal proxies to");
    a.add(realm, "--realm <REALM>", "Tenant silo realm id the portal's OAuth client lives in");
    a.add(client_id, "--client-id <CLIENT_ID>", "The portal's OAuth client id in the realm")
        .defaults_to("corvel-portal");
    a.add(client_secret_file, "--client-secret-file <FILE>",
          "File holding the portal's OAuth client secret, as `corveladm silo identity provision` "
          "writes it. Keep it permission-restricted");
    a.flatten(fdb);
    a.add(public_url, "--public-url <PUBLIC_URL>",
          "Externally reachable portal URL. Defaults to https://portal.<domain>; override for a "
          "vanity front end (e.g. https://cloud.example.com)");
    a.add(public_silo_id, "--public-silo-id <PUBLIC_SILO_ID>",
          "Silo uuid whose self-signup surface this portal serves. Omitted leaves signup closed "
          "(the `/api/signup` route 404s)");
    // Naming the two members in needs() ties them to this option, so the parser can refuse an
    // external address that comes without them.
    a.add(external_ip, "--external-ip <EXTERNAL_IP>",
          "External IPv4 address for a second NIC on the `external` segment. Set to make the "
          "portal reachable off the admin net; requires --external-netmask and --external-gateway")
        .needs(external_netmask, external_gateway);
    a.add(external_nic_tag, "--external-nic-tag <EXTERNAL_NIC_TAG>",
          "nic_tag the external NIC rides")
        .defaults_to("external");
    a.add(external_netmask, "--external-netmask <EXTERNAL_NETMASK>",
          "External-network netmask (dotted quad)");
    a.add(external_gateway, "--external-gateway <EXTERNAL_GATEWAY>",
          "External-network gateway (the portal's default route when set)");
    a.add(external_vlan, "--external-vlan <EXTERNAL_VLAN>", "External NIC VLAN id").defaults_to(0);
    a.add(external_mtu, "--external-mtu <EXTERNAL_MTU>", "External NIC MTU").defaults_to(1500);
    a.add(
        acme_staging, "--acme-staging",
        "DC certificates chain to the Let's Encrypt STAGING roots (adds those anchors so the zone "
        "can verify a staging bundle)");
    a.add(allow_insecure, "--allow-insecure", "Accept a plaintext deploy (lab only)");
    a.add(no_tls, "--no-tls",
          "Do not terminate TLS in-zone (leave the portal plain behind a front end). TLS is on by "
          "default");
  }
};

Result<> infra_portal_provision(Context& ctx, const Provision& args) {
  TRY(check_acme_staging(args.acme_staging));
  TRY(ctx.output.format());  // before the token is minted
  // Both files are read before either is judged.
  const auto client_secret = TRY(read_trimmed(args.client_secret_file, "portal client secret"));
  const auto fdb_secret = TRY(read_trimmed(args.fdb.secret_file, "fdb cluster secret"));
  // read_trimmed returns an empty secret for a blank file without complaint, so the check is made
  // here; otherwise a zone would be started with no client secret.
  if (client_secret.empty())
    return fail("portal client secret file {} is empty", args.client_secret_file.string());
  if (fdb_secret.empty())
    return fail("fdb cluster secret file {} is empty", args.fdb.secret_file.string());

  auto client = TRY(ctx.client());
  const auto cn = TRY(resolve::cn(client, args.zone.target_cn)).server_uuid;
  // The uuid is settled ahead of the token and the spec, which must name the same zone. A
  // registered alias gives the existing uuid, and with_zone_certs then mints nothing.
  const auto zone = TRY(zone_for_alias(client, args.zone.alias));

  // One value serves as both the base URL and the issuer URL, so the two can't drift apart; for
  // the domain dc1.test its host is auth.dc1.test.
  const auto auth_url = fmt::format("https://auth.{}", args.domain);
  const bool tls = !args.no_tls;
  auto metadata = store::portal_first_boot_metadata({
      .public_silo_id = args.public_silo_id,
      .fdb_cluster_secret = fdb_secret,
      .fdb_cluster_peers = args.fdb.peers,
      .corveld_url = args.corveld_url,
      .duzazadov_base_url = auth_url,
      .duzazadov_issuer_url = auth_url,
      .client_id = args.client_id,
      .client_secret = client_secret,
      .realm = args.realm,
      .public_url = args.public_url.value_or(fmt::format("https://portal.{}", args.domain)),
      .allow_insecure = args.allow_insecure,
      .terminate_tls = tls,
  });
  // With --no-tls no token is minted and no certificate settings are added; terminate_tls above
  // comes from the same flag, so the two agree.
  if (tls) {
    std::vector<std::string> restart;
    // Only a staging run names the portal service for a restart; otherwise the list is passed on
    // empty.
    if (args.acme_staging) restart.emplace_back(PORTAL_SERVICE);
    metadata =
        TRY(with_zone_certs(client, std::move(metadata), args.zone.alias, zone,
                            {.domain = args.domain,
                             .corveld_url = args.corveld_url,
                             .acme_staging = args.acme_staging,
                             .restart_fmris = std::move(restart),
                             .failure = "mint the portal zone's certificate bootstrap token"}));
  }

  std::vector<store::InfraZoneNic> nics;
  // Without an external address, net0 is the sole NIC and carries both the gateway and the primary
  // mark.
  if (!args.external_ip) {
    nics.push_back(nic("net0", args.zone.control(), args.zone.gateway, true));
  } else {
    // Both values are dereferenced just below, so they are checked here as well as by the parser.
    if (!args.external_netmask) return fail("--external-netmask is required with --external-ip");
    if (!args.external_gateway) return fail("--external-gateway is required with --external-ip");
    // net0 gives up its gateway and primary mark so that the default route goes through net1
    // alone. A --gateway value given together with --external-ip is therefore dropped.
    nics.push_back(nic("net0", args.zone.control(), std::nullopt, false));
    nics.push_back(nic("net1",
                       {.nic_tag = args.external_nic_tag,
                        .ip = *args.external_ip,
                        .netmask = *args.external_netmask,
                        .vlan_id = args.external_vlan,
                        .mtu = args.external_mtu},
                       args.external_gateway, true));
  }

  // The NIC list always has one or two entries by now, so ZoneArgs::spec adds none of its own.
  const auto spec = args.zone.spec({.zone = zone.id,
                                    .kind = store::InfraZoneKind::Portal,
                                    .alias = args.zone.alias,
                                    .nics = std::move(nics),
                                    .metadata = std::move(metadata)});
  return args.zone.provision(ctx, client, spec, cn, "portal");
}

constexpr Command COMMANDS[] = {
    command<infra_portal_provision>("provision",
                                    "Provision a portal infra zone through the control plane")
        .details("Mints the zone's one-shot corvel-certs bootstrap token, assembles the portal "
                 "first-boot metadata plus the certs wiring, and runs the generic provisioning "
                 "saga. Run `corveladm silo identity provision` first and pass the portal secret "
                 "file it names via --client-secret-file. Idempotent: a re-run with the same "
                 "alias converges rather than starting a second zone."),
};

}  // namespace

constinit const Command INFRA_PORTAL =
    group("portal", "Provision and manage the tenant portal zone", COMMANDS);

}  // namespace corveladm::commands
