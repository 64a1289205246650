/*
 * Holds the options and steps that infra provisioning commands share: reading secrets, picking a
 * zone's uuid, minting its certificate token and turning parsed options into a spec. A caller
 * declares ZoneArgs, gets an identity from zone_for_alias, passes it with the metadata to
 * with_zone_certs, then calls spec() and provision(). One identity has to serve the whole run,
 * since the token is requested for its uuid and its registered flag decides whether a token is
 * minted at all.
 */
#include "corveladm/commands/infra/zone_inputs.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-args/args.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-record/json.hpp"
#include "corvel-settings/settings.hpp"
#include "corveladm/commands/infra/provision.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {

void ZoneArgs::declare(Args& a) {
  a.add(target_cn, "--target-cn <CN>", "Approved CN whose corvelagent will create the zone");
  a.add(image, "--image <IMAGE>", "Platform image uuid the zone boots from");
  a.add(image_stamp, "--image-stamp <IMAGE_STAMP>",
        "Image build stamp retained in the infra-zone registry");
  // A form without an alias gets no --alias option, so such a command has to supply the name
  // itself through ZoneSpecParts.
  if (!form.alias.empty())
    a.add(alias, "--alias <ALIAS>", "quarn alias (unique cluster-wide)").defaults_to(form.alias);
  constexpr std::string_view CONTROL_IP_HELP = "Control-network IPv4 address for the zone";
  // The form decides whether the address is parsed or kept as text, and control() reads the same
  // flag to pick the field that was filled.
  if (form.control_ip_is_address)
    a.add(control_address, "--control-ip <CONTROL_IP>", CONTROL_IP_HELP);
  else
    a.add(control_text, "--control-ip <CONTROL_IP>", CONTROL_IP_HELP);
  a.add(nic_tag, "--nic-tag <NIC_TAG>", "nic_tag the control NIC rides").defaults_to("admin");
  a.add(netmask, "--netmask <NETMASK>", "Control-network netmask (dotted quad)");
  a.add(gateway, "--gateway <GATEWAY>", form.gateway_help);
  a.add(vlan_id, "--vlan-id <VLAN_ID>", "Control NIC VLAN id").defaults_to(0);
  a.add(mtu, "--mtu <MTU>", "Control NIC MTU").defaults_to(1500);
  a.add(ram_gb, "--ram-gb <RAM_GB>", "Zone RAM in GiB").defaults_to(form.ram_gb);
  a.add(disk_gb, "--disk-gb <DISK_GB>", form.disk_help).defaults_to(form.disk_gb);
  a.add(resolvers, "--resolver <IP>", "resolv.conf resolvers, in order (repeatable)");
  a.add(no_wait, "--no-wait", "Start the operation but do not wait for its terminal state");
}

ControlNic ZoneArgs::control() const {
  return {.nic_tag = nic_tag,
          .ip = form.control_ip_is_address ? control_address.to_string() : control_text,
          .netmask = netmask,
          .vlan_id = vlan_id,
          .mtu = mtu};
}

store::InfraZoneSpec ZoneArgs::spec(ZoneSpecParts parts) const {
  // A caller that passes no NICs gets net0 on the control network as the primary one, with the
  // --gateway value; a non-empty list is taken as it stands.
  if (parts.nics.empty()) parts.nics.push_back(nic("net0", control(), gateway, true));
  // RAM is given in GiB and multiplied by 1024 for ram_mb, so 2 becomes 2048, while the disk size
  // goes into quota_gb unchanged.
  return {
      .zone_uuid = parts.zone,
      .kind = parts.kind,
      .alias = std::move(parts.alias),
      .image_uuid = image,
      .ram_mb = ram_gb * 1024,
      .cpu_cap = parts.cpu_cap,
      .quota_gb = disk_gb,
      .delegate_dataset = true,
      .nics = std::move(parts.nics),
      .resolvers = resolvers,
      .customer_metadata = std::move(parts.metadata),
  };
}

Result<> ZoneArgs::provision(Context& ctx, const Client& client, const store::InfraZoneSpec& spec,
                             Uuid cn, std::string_view noun) const {
  return provision_infra_zone_client_spec(ctx, client,
                                          {.spec = TRY(client_spec(spec, noun)),
                                           .target_cn = cn,
                                           .image_stamp = image_stamp,
                                           .no_wait = no_wait});
}

// For a form named `edge` this adds --edge-memory and --edge-disk. The defaults appear in the help
// text only, and an omitted option sets no value, so the caller has to apply the default.
void add_zone_size(Args& a, const ZoneSizeForm& form, std::optional<uint64_t>& memory_gb,
                   std::optional<uint64_t>& disk_gb) {
  a.add(memory_gb, fmt::format("--{}-memory <GIB>", form.name),
        fmt::format("{} memory (GiB; default {})", form.zone, form.memory_default));
  a.add(disk_gb, fmt::format("--{}-disk <GIB>", form.name),
        fmt::format("{} disk quota (GiB; default {})", form.zone, form.disk_default));
}

void FdbPeerArgs::declare(Args& a) {
  a.add(peers, "--fdb-peers <FDB_PEERS>",
        "Comma-separated FDB coordinator IPs (from `infra zone list`)");
  a.add(secret_file, "--fdb-secret-file <FILE>", secret_help);
}

// Blank content is not an error here: a file of spaces and newlines yields an empty secret and the
// caller decides. read_notifyd_secret is the variant that refuses it.
Result<Secret> read_trimmed(const std::filesystem::path& path, std::string_view label) {
  const auto text = TRY(read_file(path).context("read {} {}", label, path.string()));
  return Secret(std::string(trim(text)));
}

Result<Secret> read_notifyd_secret(std::string_view label, const std::filesystem::path& path) {
  auto secret = TRY(read_trimmed(path, label));
  if (secret.empty()) return fail("{} file {} is empty", label, path.string());
  return secret;
}

std::string host_cn_text(const std::optional<Uuid>& host_cn) {
  return host_cn ? host_cn->to_string() : "(unknown)";
}

Result<ZoneIdentity> zone_for_alias(const Client& client, std::string_view alias) {
  const auto zones =
      TRY(resolve::all_infra_zones(client).context("list infra zones before convergence"));
  // The first match counts whatever its state, so a zone that isn't Active still yields its uuid
  // here and is refused later, by the convergence check.
  for (const auto& zone : zones)
    if (zone.alias == alias) return ZoneIdentity{.id = zone.id, .registered = true};
  // An unknown alias gets a fresh uuid on each call, so calling this twice in one run would
  // describe two different zones.
  return ZoneIdentity{.id = Uuid::random()};
}

std::string_view acme_staging_anchors() {
  return settings::ACME_STAGING_ROOTS;
}

Result<> check_acme_staging(bool acme_staging) {
  // Missing roots matter only when the flag is set; a run without it passes even in a build that
  // carries none.
  if (acme_staging && acme_staging_anchors().empty())
    return usage_error(
        "--acme-staging needs the staging roots, and this build carries none "
        "(CORVEL_ACME_STAGING_ROOTS)");
  return {};
}

Result<Secret> mint_certs_token(const Client& client, std::string_view domain,
                                std::string_view alias, Uuid zone, std::string_view failure,
                                std::optional<admin::DorvafsServiceRole> dorvafs) {
  std::optional<admin::DorvafsCertTarget> target;
  if (dorvafs) target = admin::DorvafsCertTarget{.role = *dorvafs};
  // The alias serves only as the description. The token names its zone by uuid, and the `zone`
  // field holds the DNS domain, not the infra zone's alias.
  const auto issued = TRY(client.certificate_bootstrap_token_create()
                              .body({.description = std::string(alias),
                                     .dorvafs = target,
                                     .zone = std::string(domain),
                                     .zone_uuid = zone})
                              .send()
                              .context("{}", failure));
  return Secret(issued.token);
}

Result<store::ZoneMetadata> with_zone_certs(const Client& client, store::ZoneMetadata metadata,
                                            std::string_view alias, const ZoneIdentity& zone,
                                            ZoneCerts certs) {
  // A registered zone gets its metadata back unchanged. The convergence check settles such a zone
  // without a create request, so a new token would go unused.
  if (zone.registered) return metadata;
  auto token = TRY(mint_certs_token(client, certs.domain, alias, zone.id, certs.failure));
  // The staging roots are passed as anchors only for a staging run; otherwise the anchors stay
  // empty.
  return store::with_certs_first_boot(
      std::move(metadata),
      {.token = std::move(token),
       .fetch_urls = {std::string(certs.corveld_url)},
       .zone = std::string(certs.domain),
       .anchors = certs.acme_staging ? std::string(acme_staging_anchors()) : "",
       .restart_fmris = std::move(certs.restart_fmris)});
}

store::InfraZoneNic nic(std::string_view interface, const ControlNic& control,
                        std::optional<std::string> gateway, bool primary) {
  return {.interface = std::string(interface),
          .nic_tag = control.nic_tag,
          .ip = control.ip,
          .netmask = control.netmask,
          .gateway = std::move(gateway),
          .vlan_id = control.vlan_id,
          .mtu = control.mtu,
          .primary = primary};
}

// The conversion goes through the record value form rather than field by field, and a failure is
// reported with the noun, such as "convert portal spec to the client type".
Result<admin::InfraZoneSpec> client_spec(const store::InfraZoneSpec& spec, std::string_view noun) {
  return record::from_value<admin::InfraZoneSpec>(record::to_value(spec))
      .context("convert {} spec to the client type", noun);
}

}  // namespace corveladm::commands
