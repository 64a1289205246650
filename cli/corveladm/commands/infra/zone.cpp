/*
 * Handles the `zone` commands on infra-zone records: provision from a JSON spec, teardown, list,
 * show and register. A handler receives an options struct whose declare() binds the command line
 * to its fields, opens a client from the context, looks up what the options refer to and sends its
 * request. Commands that change something check the output flags before sending, so a refused flag
 * can't leave a change made but unreported. Provision shares its convergence, start and wait steps
 * with the portal and notifyd commands through provision_infra_zone_client_spec; teardown waits on
 * its own operation in the same way.
 */
#include <fstream>

#include "corvel-admin-client/hardware.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/infra/provision.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/infra.hpp"
#include "corveladm/watch/operation_watch.hpp"

namespace corveladm::commands {
namespace {

using store::FixedZoneKind;
using store::InfraZoneProvenance;

// --- provision ------------------------------------------------------------------------------

struct Provision {
  Ref target_cn;
  // The file is the whole zone description; the options here add the target CN and the image stamp
  // but override nothing in it.
  std::filesystem::path spec;
  std::optional<std::string> image_stamp;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(target_cn, "--target-cn <CN>", "Approved CN whose corvelagent will create the zone");
    a.add(spec, "--spec <FILE>",
          "JSON-encoded InfraZoneSpec. Keep bootstrap secrets in a permission-restricted file; do "
          "not pass them as shell arguments");
    a.add(image_stamp, "--image-stamp <IMAGE_STAMP>",
          "Human-readable image build stamp retained in the infra-zone registry");
    a.add(no_wait, "--no-wait",
          "Start the durable operation but do not wait for its terminal state");
  }
};

Result<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer is copied as raw bytes. An empty file gives an empty string, which is left
  // to the JSON parser to judge.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) return fail("cannot read the file: {}", std::strerror(errno));
  if (!in.is_open()) return fail("cannot open the file: {}", std::strerror(errno));
  return text;
}

Result<> infra_zone_provision(Context& ctx, const Provision& args) {
  // A bad file is reported before anything is asked of the network.
  const auto text =
      TRY(read_text(args.spec).context("read infra-zone spec {}", args.spec.string()));
  auto spec = TRY(record::from_json<admin::InfraZoneSpec>(text).context("parse infra-zone spec {}",
                                                                        args.spec.string()));
  // The shared provisioning function makes this check again; doing it here refuses a spec with an
  // fdb kind or no NICs before a client is opened.
  TRY(reject_ungeneric_spec(spec));
  auto client = TRY(ctx.client());
  const auto cn = TRY(resolve::cn(client, args.target_cn));
  // The uuid in the file is used as written, whereas the portal and notifyd commands pick one by
  // alias. Running the same file twice therefore looks for the same zone both times.
  return provision_infra_zone_client_spec(ctx, client,
                                          {.spec = std::move(spec),
                                           .target_cn = cn.server_uuid,
                                           .image_stamp = args.image_stamp,
                                           .no_wait = args.no_wait});
}

// --- teardown -------------------------------------------------------------------------------

struct Teardown {
  Ref ident;
  bool yes = false, no_wait = false;

  void declare(Args& a) {
    a.add(ident, "<IDENT>", "Zone UUID or quarn alias (e.g. corvel-notifyd0)");
    a.add(yes, "--yes", "Skip the interactive confirmation (for automation)");
    a.add(no_wait, "--no-wait",
          "Start the durable operation but do not wait for its terminal state");
  }
};

Result<> infra_zone_teardown(Context& ctx, const Teardown& args) {
  auto client = TRY(ctx.client());
  // The reference is resolved once and the uuid used from here on, so the zone named in the
  // question is the one torn down, even if its alias changes in between.
  const auto zone = TRY(resolve::infra_zone(client, args.ident));
  if (!args.yes) {
    const auto question =
        fmt::format("Tear down {} ({}, {})? The zone is destroyed and the record is terminal.",
                    zone.alias, zone.id, zone.kind.as_str());
    // A failed prompt is an error, while an answer of no is a normal end with success. No teardown
    // request has been sent in either case.
    if (!TRY(prompt_yes_no(question, "--yes").context("read confirmation"))) {
      println("aborted; nothing torn down");
      return {};
    }
  }
  // Output flags that would be refused are refused before the zone is torn down.
  const auto format = TRY(ctx.output.format());
  const auto started = TRY(
      client.infra_zone_teardown().zone_uuid(zone.id).send().context("start infra-zone teardown"));
  // A structured no-wait run prints the operation alone, so it leaves before the text lines.
  if (format != OutputFormat::Table && args.no_wait) return emit_value(format, started);

  println("infra-zone teardown started for {} ({}): operation {}", zone.alias, zone.id,
          started.operation_id);
  // Returning here doesn't stop the teardown: the operation goes on by itself and can be followed
  // by the printed id.
  if (args.no_wait) {
    println("watch with: corveladm operation show {}", started.operation_id);
    return {};
  }
  // A failure while watching ends the command here, so the closing line is printed only after the
  // watch has succeeded.
  TRY(watch_operation(client, started.operation_id, ctx.clock));
  if (format == OutputFormat::Table)
    println("infra zone {} ({}) is torn down", zone.alias, zone.id);
  return {};
}

// --- list and show --------------------------------------------------------------------------

struct List {
  std::optional<FixedZoneKind> kind;

  void declare(Args& a) { a.add(kind, "--kind <KIND>", "Restrict to one zone kind"); }
};

Result<> infra_zone_list(Context& ctx, const List& args) {
  // Output settings that the view rejects end the command before any zones are fetched.
  TRY(views::INFRA_ZONE.check(ctx.output));
  // An absent --kind stays absent through transform, so the zones are then requested without a
  // filter; a given kind is wrapped in the client's own kind type.
  const auto kind =
      args.kind.transform([](FixedZoneKind fixed) { return admin::InfraZoneKind(fixed); });
  return render_list(views::INFRA_ZONE, TRY(resolve::all_infra_zones(TRY(ctx.client()), kind)),
                     ctx.output);
}

struct Show {
  Ref ident;

  void declare(Args& a) { a.add(ident, "<IDENT>", "Zone UUID or quarn alias (e.g. corvel-fdb0)"); }
};

Result<> infra_zone_show(Context& ctx, const Show& args) {
  const auto zone = TRY(resolve::infra_zone(TRY(ctx.client()), args.ident));
  return show(ctx.output, zone, views::infra_zone_show(zone));
}

// --- register -------------------------------------------------------------------------------

struct Register {
  Uuid zone_uuid;
  FixedZoneKind kind{};
  std::string alias;
  // These are references, resolved to uuids before the request. zone_uuid accepts only a uuid,
  // since a zone that isn't registered yet couldn't be looked up by name.
  std::optional<Ref> host_cn, image;
  std::optional<Ipv4Addr> control_ip;
  std::optional<std::string> nic_tag, image_stamp;
  InfraZoneProvenance provenance{};

  void declare(Args& a) {
    a.add(zone_uuid, "<ZONE_UUID>", "Vesprix zone uuid (the quarn payload uuid)");
    a.add(kind, "--kind <KIND>", "Zone kind");
    a.add(alias, "--alias <ALIAS>", "quarn alias (e.g. corvel-fdb0). Unique cluster-wide");
    a.add(host_cn, "--host-cn <CN>", "Vesprix server_uuid of the hosting CN");
    a.add(control_ip, "--control-ip <CONTROL_IP>", "Control-network IPv4 address");
    a.add(nic_tag, "--nic-tag <NIC_TAG>", "nic_tag the control NIC rides");
    a.add(image, "--image-uuid <IMAGE>", "Image uuid the zone was provisioned from");
    a.add(image_stamp, "--image-stamp <IMAGE_STAMP>", "Image stamp/version at provision time");
    // The default is taken from the enum's own command-line name instead of a literal, so it stays
    // valid if that spelling changes.
    a.add(provenance, "--provenance <PROVENANCE>", "How the zone came to exist")
        .defaults_to(record::cli_name(InfraZoneProvenance::Genesis));
  }
};

Result<> infra_zone_register(Context& ctx, const Register& args) {
  // Checked first because registration writes a record, and a run refused for its output flags
  // should change nothing.
  TRY(check_fields<admin::InfraZone>(ctx.output));
  auto client = TRY(ctx.client());
  // Stays empty when --host-cn is omitted. A later provision run that finds a record without a
  // host refuses it, because no target CN equals an empty one.
  std::optional<Uuid> host_cn;
  if (args.host_cn) host_cn = TRY(resolve::cn(client, *args.host_cn)).server_uuid;
  // The optional reference is passed whole, so an omitted --image-uuid needs no branch here.
  const auto image = TRY(resolve::image.id_if(client, args.image));

  const auto zone = TRY(client.infra_zone_register()
                            .zone_uuid(args.zone_uuid)
                            .body({.alias = args.alias,
                                   .control_ip = args.control_ip,
                                   .host_cn_uuid = host_cn,
                                   .image_stamp = args.image_stamp,
                                   .image_uuid = image,
                                   .kind = args.kind,
                                   .nic_tag = args.nic_tag,
                                   .provenance = args.provenance})
                            .send()
                            .context("register infra zone"));
  if (TRY(emit(ctx.output, zone))) return {};
  println("Registered infra zone {} ({}) as {}", zone.alias, zone.kind.as_str(), zone.id);
  return {};
}

constexpr Command COMMANDS[] = {
    command<infra_zone_provision>(
        "provision", "Provision a non-FDB infra zone through the running control plane")
        .details("The JSON spec is the complete, deterministic zone description, including "
                 "first-boot metadata. This makes the command suitable for post-pivot convergence: "
                 "if the same zone UUID or alias is already Active, a re-run is a no-op. FDB "
                 "members remain topology-gated and must use `corveladm fdb grow`."),
    command<infra_zone_teardown>(
        "teardown",
        "Tear down an infra zone: destroy the running zone and mark its record Destroyed "
        "(terminal; the uuid is never reused). Its service DNS name stops resolving to it, so "
        "provision a replacement under a new alias/IP and the shared name points only at the new "
        "zone. FDB members are refused -- use the topology workflows"),
    command<infra_zone_list>("list", "List registered infra zones, sorted by alias").alias("ls"),
    command<infra_zone_show>("show", "Read a single infra zone by zone uuid or quarn alias"),
    command<infra_zone_register>(
        "register",
        "Register (or refresh) an infra zone record. Idempotent: a re-run refreshes mutable facts "
        "but preserves created_at / state / provenance. Normally issued by `corveladm setup` at "
        "the end of genesis; exposed here for manual registration and repair"),
};

}  // namespace

constinit const Command INFRA_ZONE = group("zone", "Manage infra-zone records", COMMANDS);

}  // namespace corveladm::commands
