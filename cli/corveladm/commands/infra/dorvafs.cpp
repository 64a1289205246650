// The zones of a file-storage cluster, built one at a time as infra zones of the control plane,
// and the secrets file they share. A zone is known by its alias, so a re-run finds the zone it
// made before, keeps its uuid and mints no new token.
#include "corvel-admin-client/core.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/infra/zone_inputs.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveld-store/storage/dorvafs_first_boot.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"

namespace corveladm::commands {
namespace {

using admin::DorvafsServiceRole;
using store::DorvafsCertRole;

// Read by smoke_identity alone, to tell a master zone by its alias. The aliases themselves come
// from store::master_alias, so a change of naming there has to be matched here, or the command
// refuses the zones that carry the new name.
constexpr std::string_view MASTER_PREFIX = "corvel-dorvafs-master";
// Fills each token slot of a dry run, so that build_spec finds as many tokens as the role has
// certificates without a request to the control plane.
constexpr std::string_view DRY_RUN_TOKEN = "<minted at provision>";

struct SecretsInit {
  std::filesystem::path out;

  void declare(Args& a) { a.add(out, "--out <FILE>", "Where to write the secrets"); }
};

Result<> secrets_init(Context&, const SecretsInit& args) {
  // Only the path is echoed below; the secrets themselves go to the file alone.
  TRY(store::write_secrets_file(args.out, store::DorvafsClusterSecrets::generate()));
  println("wrote DorvaFS cluster secrets to {}", args.out.string());
  return {};
}

/// The placement and wiring that both kinds of zone share. The role names the zone.
struct ClusterZoneArgs {
  // The control address entered here has a second use: build_spec takes placement.control().ip as
  // the advertise_ip of a storage node.
  ZoneArgs placement{
      .form = {.ram_gb = 4,
               .disk_gb = 20,
               .disk_help = "Zone disk quota in GiB, including the delegated dataset that holds a "
                            "storage node's data",
               .control_ip_is_address = true}};
  // 400 is four full cores at 100 per core. The same default stands in declare, and the two have
  // to change together.
  uint32_t cpu_cap = 400;
  // Read by provision before it branches on dry_run, so a dry run needs the file as well.
  std::filesystem::path secrets_file;
  // Used in two places: bootstrap tokens are minted in this DNS zone, and a storage node is told
  // to expect a master called `dorvafs-master.<domain>`.
  std::string domain;
  std::string corveld_url;
  bool acme_staging = false;
  bool dry_run = false;

  void declare(Args& a) {
    a.flatten(placement);
    a.add(cpu_cap, "--cpu-cap <CPU_CAP>", "Zone CPU cap (100 per core)").defaults_to(400);
    a.add(secrets_file, "--secrets-file <FILE>", "File written by `infra dorvafs secrets-init`");
    a.add(domain, "--domain <DOMAIN>",
          "DC DNS zone apex. Master certificates carry `dorvafs-master.<domain>`");
    a.add(corveld_url, "--corveld-url <CORVELD_URL>",
          "corveld base URL over the admin network the zone's certificate agents redeem and renew "
          "against");
    a.add(acme_staging, "--acme-staging",
          "DC certificates chain to the Let's Encrypt STAGING roots");
    a.add(dry_run, "--dry-run",
          "Print the zone spec with credentials redacted and provision nothing. Mints no tokens "
          "and needs no session");
  }
};

// What only a master needs. Holding this alternative in Role is what makes a zone a master: alias,
// cert_roles and build_spec each branch on it.
struct MasterRole {
  std::string fdb_peers;  ///< Passed on whole.
  Secret fdb_secret;
  std::string fdb_description;
  uint64_t node_id = 1;
  // Adds a second certificate role, and so a second token, after the master's own.
  bool gateway_identity = false;
};

struct StorageRole {
  std::vector<std::string> master_ips;
  // Its presence, not its content, switches the chunk daemon on.
  std::optional<std::vector<std::string>> chunkd_labels;  ///< Only with a chunk daemon.
  uint32_t index = 0;
  uint16_t region = 0;
};

using Role = std::variant<MasterRole, StorageRole>;

// provision finds a standing zone again by this name, so it may depend on nothing but the role's
// own number. Node id 1 gives corvel-dorvafs-master0, while storage index 1 gives
// corvel-dorvafs-storage1.
std::string alias(const Role& role) {
  if (const auto* master = std::get_if<MasterRole>(&role))
    return store::master_alias(master->node_id);
  return store::storage_alias(std::get<StorageRole>(role).index);
}

/// The certificates the zone's agents fetch, in the order their tokens are minted.
std::vector<DorvafsServiceRole> cert_roles(const Role& role) {
  // build_spec reads the tokens by position: index 0 is the zone's main certificate and index 1
  // the optional one. Reordering the roles here would hand each agent the other's token.
  if (const auto* master = std::get_if<MasterRole>(&role)) {
    if (master->gateway_identity) return {DorvafsServiceRole::Master, DorvafsServiceRole::Gateway};
    return {DorvafsServiceRole::Master};
  }
  if (std::get<StorageRole>(role).chunkd_labels)
    return {DorvafsServiceRole::StorageDaemon, DorvafsServiceRole::Chunkd};
  return {DorvafsServiceRole::StorageDaemon};
}

// What build_spec needs beyond the arguments and secrets. provision fills it from the control
// plane and print_dry_run with placeholders, so both go through the same builder.
struct Wiring {
  Uuid zone;
  std::optional<Uuid> cn;  ///< Unknown only in a dry run given a name.
  // One entry for each element of cert_roles, in the same order; for a zone that is already
  // registered the entries are empty secrets.
  std::vector<Secret> tokens;
  std::string anchors;
};

// Takes no client, which is what lets a dry run share it. The role decides the kind and the
// first-boot metadata, and the placement then adds its own part to make the whole spec.
Result<store::InfraZoneSpec> build_spec(const ClusterZoneArgs& args, const Role& role,
                                        const store::DorvafsClusterSecrets& secrets,
                                        const Wiring& wiring) {
  const auto missing = [] { return fail("a certificate bootstrap token is missing"); };
  const auto& tokens = wiring.tokens;
  // Guards tokens[0] and tokens[1] below. cert_roles gives two roles under exactly the conditions
  // that read tokens[1]: a master with gateway_identity, or a storage node with chunkd_labels. A
  // change to the conditions on one side has to be made on the other.
  if (tokens.size() < cert_roles(role).size()) return missing();

  const store::DorvafsCertsFetch certs{.fetch_urls = {args.corveld_url}, .anchors = wiring.anchors};
  const auto& placement = args.placement;
  const auto control = placement.control();
  store::ZoneMetadata metadata;
  store::InfraZoneKind kind;
  if (const auto* master = std::get_if<MasterRole>(&role)) {
    kind = store::InfraZoneKind::DorvafsMaster;
    metadata = store::dorvafs_master_first_boot_metadata({
        .secrets = secrets,
        .fdb_cluster_description = master->fdb_description,
        .fdb_cluster_secret = master->fdb_secret,
        .fdb_cluster_peers = master->fdb_peers,
        .certs = certs,
        .master_token = tokens[0],
        .zone_uuid = wiring.zone,
        .node_id = master->node_id,
        .gateway_token = master->gateway_identity ? std::optional(tokens[1]) : std::nullopt,
    });
  } else {
    // Role has two alternatives, so what is not a master is a storage node, and std::get finds
    // what it asks for.
    const auto& storage = std::get<StorageRole>(role);
    kind = store::InfraZoneKind::DorvafsStorage;
    std::optional<store::DorvafsChunkd> chunkd;
    if (storage.chunkd_labels) {
      // With the target CN unknown, the host label is a visible placeholder and the operator's own
      // labels are appended after it, so the preview still shows them.
      auto labels = wiring.cn ? store::storage_labels(*wiring.cn, *storage.chunkd_labels)
                              : std::vector<std::string>{"host=<target cn uuid>"};
      if (!wiring.cn) std::ranges::copy(*storage.chunkd_labels, std::back_inserter(labels));
      chunkd = store::DorvafsChunkd{.labels = std::move(labels), .token = tokens[1]};
    }
    metadata = store::dorvafs_storage_first_boot_metadata({
        .advertise_ip = control.ip,
        .masters = storage.master_ips,
        .master_server_name = fmt::format("dorvafs-master.{}", args.domain),
        .secrets = secrets,
        .certs = certs,
        .storage_token = tokens[0],
        .zone_uuid = wiring.zone,
        .chunkd = std::move(chunkd),
        .region = storage.region,
    });
  }

  // provision looks the zone up by the same alias(role), so the spec carries the name that its
  // uuid was found under.
  return placement.spec({.zone = wiring.zone,
                         .kind = kind,
                         .alias = alias(role),
                         .cpu_cap = args.cpu_cap,
                         .metadata = std::move(metadata)});
}

/// Every metadata value that is a key, a token or a secret reads "<redacted>".
void redact(record::Value& spec) {
  // Each step gives null when the one before it is missing or is no object, so a single check at
  // the end covers the whole walk.
  auto* object = spec.as_object();
  auto* metadata = object ? object->find("customer_metadata") : nullptr;
  auto* members = metadata ? metadata->as_object() : nullptr;
  if (!members) return;
  for (auto& [key, value] : *members) {
    // The match is on the end of the key: `corvel:dorvafs_certs_gateway_token` would be redacted,
    // while `corvel:dorvafs_certs_gateway_stream` would stay readable. A new secret in the
    // metadata needs one of these endings, or a dry run prints it.
    if (key.ends_with("_key") || key.ends_with("_token") || key.ends_with("_secret"))
      value = "<redacted>";
  }
}

Result<> print_dry_run(const ClusterZoneArgs& args, const Role& role,
                       const store::DorvafsClusterSecrets& secrets, std::string anchors) {
  // The uuid is drawn afresh each time, so it is not the one that a later provision uses. Turning
  // a CN's name into its id would take a request, so a name leaves cn empty here.
  Wiring wiring{
      .zone = Uuid::random(), .cn = args.placement.target_cn.id(), .anchors = std::move(anchors)};
  for (size_t i = 0; i < cert_roles(role).size(); ++i)
    wiring.tokens.emplace_back(std::string(DRY_RUN_TOKEN));
  // Redaction works on the generic value, between the conversion and the print, so nothing of the
  // spec is written out before it.
  auto spec = record::to_value(TRY(build_spec(args, role, secrets, wiring)));
  redact(spec);
  print_raw(record::to_json_pretty(spec) + "\n");
  return {};
}

// The common path of masters and storage nodes. Local input comes first, then the exit of a dry
// run, then the session, the lookup of CN and zone, the minting and the provisioning, so that a
// failure in the earlier steps leaves no token behind.
Result<> provision(Context& ctx, const ClusterZoneArgs& args, const Role& role) {
  const auto secrets = TRY(store::read_secrets_file(args.secrets_file));
  TRY(check_acme_staging(args.acme_staging));
  std::string anchors = args.acme_staging ? std::string(acme_staging_anchors()) : "";
  // Leaves before ctx.client(), which is why no session is needed.
  if (args.dry_run) return print_dry_run(args, role, secrets, std::move(anchors));

  TRY(ctx.output.format());  // before a token is minted
  auto client = TRY(ctx.client());
  // Resolved ahead of the minting, so that a CN that can't be resolved ends the command with no
  // token issued.
  const auto cn = TRY(resolve::cn(client, args.placement.target_cn)).server_uuid;
  const auto name = alias(role);
  // The tokens are minted for this id and the spec carries the same one, so both have to come from
  // this one lookup.
  const auto zone = TRY(zone_for_alias(client, name));

  Wiring wiring{.zone = zone.id, .cn = cn, .anchors = std::move(anchors)};
  // A zone that stands already holds its certificates; the provisioning leaves it as it is.
  for (const auto cert : cert_roles(role)) {
    // An empty Secret keeps the count that build_spec checks. A new storage zone with a chunk
    // daemon gets two minted tokens here; a re-run for it mints none and pushes two empty ones.
    wiring.tokens.push_back(
        zone.registered
            ? Secret()
            : TRY(mint_certs_token(client, args.domain, name, zone.id,
                                   "mint a DorvaFS certificate bootstrap token", cert)));
  }
  const auto spec = TRY(build_spec(args, role, secrets, wiring));
  return args.placement.provision(ctx, client, spec, cn, "DorvaFS");
}

struct MasterProvision {
  ClusterZoneArgs zone;
  // Decides the alias too: ids 1 and 2 become master0 and master1, and giving an id again means
  // the zone that already has it.
  uint64_t node_id = 1;
  FdbPeerArgs fdb{.secret_help =
                      "File holding the FDB cluster secret (the id half of the connection string)"};
  std::string fdb_description;
  bool gateway_identity = false;

  void declare(Args& a) {
    a.flatten(zone);
    a.add(node_id, "--node-id <NODE_ID>", "Stable master node id, unique per master in the cluster")
        .defaults_to(1);
    a.flatten(fdb);
    a.add(fdb_description, "--fdb-description <FDB_DESCRIPTION>",
          "The FDB connection string's description half")
        .defaults_to("corvel");
    a.add(gateway_identity, "--gateway-identity",
          "Also issue this zone a gateway certificate so operators can run DorvaFS clients "
          "(dorvafs-mount) in it against the storage daemons. Grants the zone direct data-path "
          "access; use until the NAS gateway zone exists");
  }
};

Result<> master_provision(Context& ctx, const MasterProvision& args) {
  // Read before provision looks at dry_run, so an unreadable secret file fails a dry run as well.
  auto fdb_secret = TRY(read_notifyd_secret("fdb cluster secret", args.fdb.secret_file));
  return provision(ctx, args.zone,
                   MasterRole{.fdb_peers = args.fdb.peers,
                              .fdb_secret = std::move(fdb_secret),
                              .fdb_description = args.fdb_description,
                              .node_id = args.node_id,
                              .gateway_identity = args.gateway_identity});
}

struct StorageProvision {
  ClusterZoneArgs zone;
  // Decides the alias, so giving an index again means the zone that already has it.
  uint32_t index = 0;
  uint16_t region = 0;
  std::vector<IpAddr> master_ips;
  bool chunkd = false;
  // storage_provision passes labels on only with a chunk daemon, so declare ties this option to
  // --chunkd rather than let labels be dropped in silence.
  std::vector<std::string> labels;

  void declare(Args& a) {
    a.flatten(zone);
    a.add(index, "--index <INDEX>", "Storage node ordinal, 0 upward, unique in the cluster");
    a.add(region, "--region <REGION>",
          "DorvaFS region the node serves. Volumes are created in region 0 until corveld assigns "
          "regions")
        .defaults_to(0);
    a.add(master_ips, "--master-ip <IP>", "Master address the daemons heartbeat to (repeatable)")
        .required();
    a.add(chunkd, "--chunkd",
          "Also run the legacy chunk daemon, for chunk-path volumes. It holds the cluster "
          "chunk-access key, with which the zone could mint chunk tokens for every chunk-path "
          "volume");
    a.add(labels, "--label <KEY=VALUE>",
          "Chunk daemon placement label, `key=value` (repeatable). The `host` label is always the "
          "target CN's uuid")
        .needs(chunkd);
  }
};

Result<> storage_provision(Context& ctx, const StorageProvision& args) {
  for (const auto& label : args.labels) {
    TRY(store::check_label(label));
    // The equals sign is part of the test: `host=a` is refused, while `hostname=a` gets past it.
    // build_spec supplies the host label itself, from the target CN.
    if (label.starts_with("host="))
      return fail("the host label is the target CN's uuid; drop --label {}", label);
  }
  StorageRole role{.index = args.index, .region = args.region};
  for (const auto& ip : args.master_ips) role.master_ips.push_back(ip.to_string());
  // Assigned even when no label was given: the optional then holds an empty list, which cert_roles
  // still counts as a chunk daemon with a certificate of its own.
  if (args.chunkd) role.chunkd_labels = args.labels;
  return provision(ctx, args.zone, role);
}

struct SmokeIdentity {
  std::string zone;
  std::string domain;

  void declare(Args& a) {
    a.add(zone, "<ZONE>", "The master zone's alias, e.g. corvel-dorvafs-master0");
    a.add(domain, "--domain <DOMAIN>",
          "DC DNS zone apex the certificate bootstrap token is minted in");
  }
};

/// The text in single quotes for a POSIX shell, whatever it holds.
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  // Within single quotes the shell gives meaning to the closing quote alone, so each quote in the
  // text ends the string, adds an escaped quote and opens the string again: it's becomes
  // 'it'\''s'. Empty text becomes '', which is still one argument.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The token comes from the server and lands in a command line that the operator runs as root:
// it is quoted for the shell, so that no text of the server's can become a command of its own.
std::string smoke_identity_script(Uuid zone, std::string_view token) {
  const auto stream = store::DorvafsCertStream{.role = DorvafsCertRole::Gateway, .zone_uuid = zone};
  // The order of the lines matters: stream and token are stored before the agent is enabled, and
  // `-s` makes svcadm wait for the service, so that the closing ls does not run ahead of it.
  // printf '%s' writes the token as it is, adding no newline and taking no percent sign in it for
  // a format.
  return fmt::format(
      "# Run on the zone's CN, in the global zone.\n"
      "zlogin {0} kiplo-put corvel:dorvafs_certs_gateway_stream {1}\n"
      "printf '%s' {2} | zlogin {0} kiplo-put corvel:dorvafs_certs_gateway_token\n"
      "zlogin {0} svcadm enable -s site/corvel-dorvafs-certs:gateway\n"
      "zlogin {0} ls /data/dorvafs-tls/gateway   # chain.pem key.pem\n",
      zone, stream.key(), shell_quoted(token));
}

// The token is single use and lives an hour; the operator hands it over by the script.
Result<> smoke_identity(Context& ctx, const SmokeIdentity& args) {
  // A bad output option ends the command here, before a token exists.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto zones = TRY(resolve::all_infra_zones(client).context("list infra zones"));
  // Compares the whole alias: neither a uuid nor a prefix finds a zone here.
  const auto found = std::ranges::find(zones, args.zone, &admin::InfraZone::alias);
  if (found == zones.end()) return fail("no infra zone is named {}", args.zone);
  // A storage zone such as corvel-dorvafs-storage0 is found above but refused here, before
  // anything is minted.
  if (!args.zone.starts_with(MASTER_PREFIX))
    return fail("{} is not a DorvaFS master zone", args.zone);

  // The last step that can fail on a wrong argument comes after both zone checks, and zone_uuid
  // ties the token to the zone they settled on. 3600 seconds is the hour named above.
  const auto issued =
      TRY(client.certificate_bootstrap_token_create()
              .body({.description = fmt::format("{} smoke identity", args.zone),
                     .expires_in_seconds = 3600,
                     .dorvafs = admin::DorvafsCertTarget{.role = DorvafsServiceRole::Gateway},
                     .zone = args.domain,
                     .zone_uuid = found->id})
              .send()
              .context("mint the gateway certificate token"));
  print_lines(smoke_identity_script(found->id, issued.token));
  return {};
}

// Each entry names its handler as a template argument; the options come from the declare of the
// struct that the handler takes second.
constexpr Command MASTER_COMMANDS[] = {
    command<master_provision>("provision",
                              "Provision a DorvaFS master zone through the control plane")
        .details("The master keeps its metadata in the control-plane FoundationDB under the "
                 "DorvaFS keyspace. The zone is named `corvel-dorvafs-master<node id - 1>`. "
                 "Idempotent: a re-run with the same node id converges instead of starting a "
                 "second zone."),
};

constexpr Command STORAGE_COMMANDS[] = {
    command<storage_provision>("provision",
                               "Provision a DorvaFS storage node zone through the control plane")
        .details("The zone runs the storage daemon and the chunk daemon on its delegated "
                 "dataset. Its node id is the zone uuid, and the zone is named "
                 "`corvel-dorvafs-storage<index>`. Idempotent: a re-run with the same index "
                 "converges instead of starting a second zone."),
};

// This table is a constant expression, while INFRA_DORVAFS_DEPLOY is only declared in the header
// and defined elsewhere. Its address may be used here, but its contents can't be read during
// compilation.
constexpr Command COMMANDS[] = {
    command<secrets_init>("secrets-init",
                          "Generate the secrets every zone of one DorvaFS cluster shares")
        .details("Writes a new 0600 JSON file and refuses to overwrite one. Keep it on the "
                 "headnode: every master and storage node provision reads it."),
    group("master", "Provision and manage DorvaFS master zones", MASTER_COMMANDS),
    group("storage", "Provision and manage DorvaFS storage node zones", STORAGE_COMMANDS),
    mount(INFRA_DORVAFS_DEPLOY),
    command<smoke_identity>("smoke-identity",
                            "Give a master zone a gateway client identity for the smoke test")
        .details("Mints a one-shot gateway certificate token bound to the zone and prints the "
                 "commands that hand it to the zone's certificate agent, which installs the "
                 "certificate in /data/dorvafs-tls/gateway. Run them in the zone's global zone; "
                 "the token is single use."),
};

}  // namespace

// A const at namespace scope is private to its source file unless declared extern before, so the
// include of commands.hpp is what lets other files link to this. constinit makes the compiler
// reject an initializer that would have to run at start-up, so no order of initialization between
// files can matter.
constinit const Command INFRA_DORVAFS =
    group("dorvafs", "Provision and manage DorvaFS master and storage node zones", COMMANDS);

}  // namespace corveladm::commands
