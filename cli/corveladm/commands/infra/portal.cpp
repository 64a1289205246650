#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/infra/provision.hpp"
#include "corveladm/commands/infra/zone_inputs.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {
namespace {

constexpr std::string_view PORTAL_SERVICE = "svc:/site/corvel-portal:default";

struct Provision {
  Ref target_cn;
  Uuid image;
  std::string alias;
  ControlNic control;
  std::string gateway;
  uint64_t ram_gb = 0, disk_gb = 0;
  std::vector<std::string> resolvers;
  std::string domain, corveld_url, realm, client_id;
  std::filesystem::path client_secret_file;
  std::string fdb_peers;
  std::filesystem::path fdb_secret_file;
  std::optional<std::string> public_url, public_silo_id;
  std::optional<std::string> external_ip;
  std::string external_nic_tag;
  std::optional<std::string> external_netmask, external_gateway;
  uint16_t external_vlan = 0;
  uint32_t external_mtu = 0;
  bool acme_staging = false, allow_insecure = false, no_tls = false;
  std::optional<std::string> image_stamp;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(target_cn, "--target-cn <CN>", "Approved CN whose corvelagent will create the zone");
    a.add(image, "--image <IMAGE>", "Platform image uuid the zone boots from");
    a.add(alias, "--alias <ALIAS>", "quarn alias (unique cluster-wide)")
        .defaults_to("corvel-portal0");
    a.add(control.ip, "--control-ip <CONTROL_IP>", "Control-network IPv4 address for the zone");
    a.add(control.nic_tag, "--nic-tag <NIC_TAG>", "nic_tag the control NIC rides")
        .defaults_to("admin");
    a.add(control.netmask, "--netmask <NETMASK>", "Control-network netmask (dotted quad)");
    a.add(gateway, "--gateway <GATEWAY>",
          "Control-network gateway. Ignored when --external-ip is set (the admin net is on-link; "
          "the external NIC carries the default route)");
    a.add(control.vlan_id, "--vlan-id <VLAN_ID>", "Control NIC VLAN id").defaults_to(0);
    a.add(control.mtu, "--mtu <MTU>", "Control NIC MTU").defaults_to(1500);
    a.add(ram_gb, "--ram-gb <RAM_GB>", "Zone RAM in GiB").defaults_to(2);
    a.add(disk_gb, "--disk-gb <DISK_GB>", "Zone disk quota in GiB").defaults_to(25);
    a.add(resolvers, "--resolver <IP>", "resolv.conf resolvers, in order (repeatable)");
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
    a.add(fdb_peers, "--fdb-peers <FDB_PEERS>",
          "Comma-separated FDB coordinator IPs (from `infra zone list`)");
    a.add(fdb_secret_file, "--fdb-secret-file <FILE>",
          "File holding the FDB cluster shared secret");
    a.add(public_url, "--public-url <PUBLIC_URL>",
          "Externally reachable portal URL. Defaults to https://portal.<domain>; override for a "
          "vanity front end (e.g. https://cloud.example.com)");
    a.add(public_silo_id, "--public-silo-id <PUBLIC_SILO_ID>",
          "Silo uuid whose self-signup surface this portal serves. Omitted leaves signup closed "
          "(the `/api/signup` route 404s)");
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
    a.add(image_stamp, "--image-stamp <IMAGE_STAMP>",
          "Image build stamp retained in the infra-zone registry");
    a.add(no_wait, "--no-wait", "Start the operation but do not wait for its terminal state");
  }
};

Result<> infra_portal_provision(Context& ctx, const Provision& args) {
  TRY(check_acme_staging(args.acme_staging));
  TRY(ctx.output.format());  // before the token is minted
  // Both files are read before either is judged.
  const auto client_secret = TRY(read_trimmed(args.client_secret_file, "portal client secret"));
  const auto fdb_secret = TRY(read_trimmed(args.fdb_secret_file, "fdb cluster secret"));
  if (client_secret.empty())
    return fail("portal client secret file {} is empty", args.client_secret_file.string());
  if (fdb_secret.empty())
    return fail("fdb cluster secret file {} is empty", args.fdb_secret_file.string());

  auto client = TRY(ctx.client());
  const auto cn = TRY(resolve::cn(client, args.target_cn)).server_uuid;
  const auto zone = TRY(zone_for_alias(client, args.alias));

  const auto auth_url = fmt::format("https://auth.{}", args.domain);
  const bool tls = !args.no_tls;
  auto metadata = store::portal_first_boot_metadata({
      .public_silo_id = args.public_silo_id,
      .fdb_cluster_secret = fdb_secret,
      .fdb_cluster_peers = args.fdb_peers,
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
  // A registered zone already holds its certificates; only a new one is given a token.
  if (!zone.registered && tls) {
    auto token = TRY(mint_certs_token(client, args.domain, args.alias, zone.id,
                                      "mint the portal zone's certificate bootstrap token"));
    std::vector<std::string> restart;
    if (args.acme_staging) restart.emplace_back(PORTAL_SERVICE);
    metadata = store::with_certs_first_boot(
        std::move(metadata),
        {.token = std::move(token),
         .fetch_urls = {args.corveld_url},
         .zone = args.domain,
         .anchors = args.acme_staging ? std::string(acme_staging_anchors()) : "",
         .restart_fmris = std::move(restart)});
  }

  std::vector<store::InfraZoneNic> nics;
  if (!args.external_ip) {
    nics.push_back(nic("net0", args.control, args.gateway, true));
  } else {
    if (!args.external_netmask) return fail("--external-netmask is required with --external-ip");
    if (!args.external_gateway) return fail("--external-gateway is required with --external-ip");
    nics.push_back(nic("net0", args.control, std::nullopt, false));
    nics.push_back(nic("net1",
                       {.nic_tag = args.external_nic_tag,
                        .ip = *args.external_ip,
                        .netmask = *args.external_netmask,
                        .vlan_id = args.external_vlan,
                        .mtu = args.external_mtu},
                       args.external_gateway, true));
  }

  const store::InfraZoneSpec spec{
      .zone_uuid = zone.id,
      .kind = store::InfraZoneKind::Portal,
      .alias = args.alias,
      .image_uuid = args.image,
      .ram_mb = args.ram_gb * 1024,
      .cpu_cap = 200,
      .quota_gb = args.disk_gb,
      .delegate_dataset = true,
      .nics = std::move(nics),
      .resolvers = args.resolvers,
      .customer_metadata = std::move(metadata),
  };
  return provision_infra_zone_client_spec(ctx, client,
                                          {.spec = TRY(client_spec(spec, "portal")),
                                           .target_cn = cn,
                                           .image_stamp = args.image_stamp,
                                           .no_wait = args.no_wait});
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
