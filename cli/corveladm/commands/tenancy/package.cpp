/*
 * Lists, shows, creates, updates, retires and reinstates the versioned packages in a silo's
 * catalog. `create` and `update` share the flags of `PackageSpec`, whose `body` resolves tenants,
 * disks and traits into the request. New content is published as a new version, while `retire` and
 * `reinstate` switch only the active flag, through `set_active`. Commands that change something
 * check the output options before they send, so that a bad option cannot fail the command after
 * the change is made.
 */
#include "corvel-admin-client/compute.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/disk_spec.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

/// As `human_bytes`, but with no unit above the TiB.
std::string size_text(uint64_t bytes) {
  constexpr uint64_t TIB = uint64_t{1} << 40;
  if (bytes < TIB) return human_bytes(bytes);
  // A whole number of TiB has no decimals and other sizes have one: 2 TiB gives `2TiB`, one and a
  // half gives `1.5TiB`, and 2048 TiB stays `2048TiB`. One byte more than 1 TiB gives `1.0TiB`,
  // since the remainder is 1 and not 0. `print_package` puts the exact bytes beside this text.
  return fmt::format("{:.{}f}TiB", static_cast<double>(bytes) / TIB, bytes % TIB == 0 ? 0 : 1);
}

// The text form that `show`, `create` and `update` share. The lines for the group, the description
// and the traits are left out when there is nothing to show.
void print_package(const admin::Package& package) {
  println("Package {} v{}", package.name, package.version);
  println("  id:          {}", package.id);
  println("  silo:        {}", package.silo_id);
  if (package.group) println("  group:       {}", *package.group);
  if (!package.description.empty()) println("  description: {}", package.description);
  println("  cpu:         {}", package.cpu);
  println("  memory:      {} ({} bytes)", size_text(package.memory_bytes), package.memory_bytes);
  println("  disk:        {} ({} bytes)", size_text(package.disk_bytes), package.disk_bytes);
  println("  cpu-class:   {}", package.cpu_class);
  println("  disk-class:  {}", package.disk_class);
  // An empty list means that nothing restricts the package, so it is spelled out and not left
  // blank.
  println("  visible-to:  {}",
          package.visible_to.empty() ? "(whole silo)" : join(package.visible_to, ", "));
  println("  kind:        {}", package.kind);
  if (!package.traits.empty()) println("  traits:      {}", store::format_traits(package.traits));
  println("  active:      {}", yes_no(package.active));
  println("  created:     {}", package.created_at.to_display());
}

struct List {
  SiloArg silo;
  bool all_versions = false;

  void declare(Args& a) {
    a.flatten(silo);
    a.add(all_versions, "--all-versions", "Include superseded and retired versions");
  }
};

Result<> silo_package_list(Context& ctx, const List& args) {
  // Checked before the client is made, so output options that do not suit the package view fail
  // without a request.
  TRY(views::PACKAGE.check(ctx.output));
  auto client = TRY(ctx.client());
  auto silo = TRY(args.silo.id(client));

  auto request = client.silo_package_list().silo_id(silo).all_versions(args.all_versions);
  return render_list(views::PACKAGE, TRY(request.send().context("list packages")), ctx.output);
}

struct PackageArgs {
  Ref package;
  std::optional<Ref> silo;

  void declare(Args& a) {
    a.add(package, "<PACKAGE>", "Package name, name@version, uuid, or uuid prefix");
    a.add(silo, "--silo <SILO>",
          "Silo the name resolves in (name, uuid, or prefix); otherwise any silo");
  }

  Result<Uuid> id(const Client& client) const {
    // The silo is resolved first, because it is the scope in which the package name is looked up.
    // With no `--silo` that scope stays empty and the name may match in any silo.
    return resolve::package_id(client, package, {TRY(resolve::silo.id_if(client, silo))});
  }
};

Result<> silo_package_show(Context& ctx, const PackageArgs& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(args.id(client));
  auto package = TRY(client.package_view().package_id(id).send().context("get package"));
  if (!TRY(emit(ctx.output, package))) print_package(package);
  return {};
}

/// A whole package version, as `create` and `update` take it.
struct PackageSpec {
  SiloArg silo;
  // Most flags write straight into the request type. The three vectors after it hold raw input
  // that `body` still has to resolve or convert.
  admin::NewPackage package;
  std::vector<std::string> traits;
  std::vector<Ref> visible_to;
  std::vector<DiskSpec> disks;

  /// Only `create` explains each flag.
  void declare(Args& a, bool explained, std::string_view trait_help) {
    // Gives `update` empty help for the flags that pass through it. `--trait` does not, as each
    // command brings its own text, and neither does `--disk`, whose text is the same for both.
    const auto help = [&](std::string_view text) { return explained ? text : ""; };

    a.flatten(silo);
    a.add(package.name, "--name <NAME>");
    a.add(package.cpu, "--cpu <CPU>", help("Number of vCPUs"));
    a.add(package.memory_bytes, "--memory-bytes <MEMORY_BYTES>");
    a.add(package.disk_bytes, "--disk-bytes <DISK_BYTES>", help("Boot-disk size in bytes"));
    // The defaults count for `update` too. It does not start from the previous version, so a flag
    // such as `--description` or `--cpu-class` that is left out publishes the default and not the
    // earlier value.
    a.add(package.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(package.group, "--group <GROUP>",
          help("Catalog grouping label, e.g. \"general-purpose\""));
    a.add(package.cpu_class, "--cpu-class <CPU_CLASS>", help("Class of CPU this package provides"))
        .defaults_to(admin::CpuClass::Generic);
    a.add(package.disk_class, "--disk-class <DISK_CLASS>",
          help("Class of storage backing the boot disk"))
        .defaults_to(admin::DiskClass::Generic);
    a.add(package.kind, "--kind <KIND>", help("What the package sizes: VMs, or sandboxes"))
        .defaults_to(admin::PackageKind::Vm);
    a.add(traits, "--trait <KEY=VALUE>", trait_help);
    a.add(visible_to, "--visible-to <VISIBLE_TO>",
          help("Restrict visibility to these tenants. Repeatable. Omit for silo-wide. Restriction "
               "means hidden, not merely unprovisionable"));
    a.add(disks, "--disk <SPEC>",
          "A default disk of the package's instances, as for `instance create --disk`; a boot "
          "entry takes no size. Repeatable",
          parse_disk);
  }

  // Copies the plain flag values and adds what needs a lookup or a conversion. The first tenant,
  // disk or trait that fails ends it with that error, and since both callers build the body before
  // their request, nothing has been published by then.
  Result<admin::NewPackage> body(const Client& client, Uuid silo_id) const {
    auto body = package;
    // Each tenant is resolved within the package's own silo. With no `--visible-to` the loop adds
    // nothing, and the empty list means silo-wide.
    for (const auto& tenant : visible_to)
      body.visible_to.push_back(TRY(resolve::tenant.id(client, tenant, {silo_id})));
    for (const auto& disk : disks)
      body.default_disks.push_back(TRY(disk.to_client<admin::NewDisk>()));
    body.traits = TRY(store::parse_traits(traits));
    return body;
  }
};

struct Create : PackageSpec {
  void declare(Args& a) {
    PackageSpec::declare(
        a, true,
        "A CN trait the package places by, as `KEY=VALUE` (bool, `[a,b]` list or string). "
        "Repeatable. A CN takes the package only when its trait keys are exactly these");
  }
};

Result<> silo_package_create(Context& ctx, const Create& args) {
  // Has to come before the create: a bad format found later would report a failure although the
  // package already exists.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto silo = TRY(args.silo.id(client));
  auto body = TRY(args.body(client, silo));

  auto request = client.silo_package_create().silo_id(silo).body(body);
  // The context goes on any failure. The code does not look at the status, so the 409 hint is
  // there for the reader to match against the error.
  auto package = TRY(
      request.send().context("create package {} (a 409 means the name already exists in this silo "
                             "— use `corveladm silo package update` to publish a new version)",
                             quote(body.name)));
  if (!TRY(emit(ctx.output, package))) print_package(package);
  return {};
}

struct Update : PackageSpec {
  void declare(Args& a) {
    PackageSpec::declare(a, false,
                         "The new version's traits, as for `create`. An update replaces every "
                         "field, so give each trait again");
  }
};

/// It serves one line of the report, so a catalog that cannot be read does not stop the update.
std::optional<admin::Package> version_on_offer(const Client& client, Uuid silo,
                                               std::string_view name) {
  // `all_versions` is not asked for, so the catalog has one entry for each family, and the first
  // match by name is the version on offer.
  const auto catalog = client.silo_package_list().silo_id(silo).send();
  if (!catalog) return std::nullopt;

  for (const auto& package : *catalog) {
    if (package.name == name) return package;
  }
  // The family has no version on offer, for example because its last one was retired. Callers
  // cannot tell this from a catalog that could not be read.
  return std::nullopt;
}

Result<> silo_package_update(Context& ctx, const Update& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto silo = TRY(args.silo.id(client));
  auto body = TRY(args.body(client, silo));
  // Must be read before the update. Afterwards the catalog shows the new version under this name,
  // and the id and number of the old one could no longer be found this way.
  auto previous = version_on_offer(client, silo, body.name);

  // The name goes in twice: once to say which family is updated, and once within the body. Both
  // come from `--name`, so this command cannot rename a family.
  auto request = client.silo_package_update().silo_id(silo).name(body.name).body(body);
  auto package =
      TRY(request.send().context("update package {} (a 404 means no such family — use `corveladm "
                                 "silo package create` for a new one)",
                                 quote(body.name)));
  if (TRY(emit(ctx.output, package))) return {};

  print_package(package);
  // The line is left out when no earlier version was found. If v3 was on offer, it gives the id
  // and `v3` of that one, while the lines above describe the new version.
  if (previous)
    println("  supersedes:  {} (v{}, now inactive; retained for billing)", previous->id,
            previous->version);
  return {};
}

// `retire` and `reinstate` differ only in the flag they send and in the text for a failure.
// `doing` becomes the error context, which is how `reinstate` adds its hint about a 409.
Result<> set_active(Context& ctx, const PackageArgs& args, bool active, std::string_view doing) {
  // The requested fields are checked against the package type before the change is sent, as the
  // reply is shown in those fields.
  TRY(check_fields<admin::Package>(ctx.output));
  auto client = TRY(ctx.client());
  auto id = TRY(args.id(client));

  // Only the active flag is in the body, so the rest of the version is not sent and needs no
  // reading first.
  auto request = client.package_active_update().package_id(id).body({.active = active});
  return show_result(ctx.output, TRY(request.send().context(doing)));
}

Result<> silo_package_retire(Context& ctx, const PackageArgs& args) {
  return set_active(ctx, args, false, "retire package");
}

Result<> silo_package_reinstate(Context& ctx, const PackageArgs& args) {
  return set_active(
      ctx, args, true,
      "reinstate package (a 409 means another version of this family is already active)");
}

constexpr Command COMMANDS[] = {
    command<silo_package_list>(
        "list",
        "List the silo's catalog: one entry per family, showing the version currently offerable")
        .alias("ls"),
    command<silo_package_show>("show", "Show one package version by id (active or retired)"),
    command<silo_package_create>(
        "create",
        "Create version 1 of a new package family. Fails if the name already exists in this silo — "
        "use `update` to publish a new version of an existing family"),
    command<silo_package_update>(
        "update",
        "Publish a new version of an existing family. Mints a new uuid, repoints the catalog, and "
        "retires the previous version — the old row stays readable and rateable"),
    command<silo_package_retire>("retire",
                                 "Retire a package version: it leaves the catalog and can no "
                                 "longer be provisioned from. The row is never deleted"),
    command<silo_package_reinstate>("reinstate",
                                    "Reinstate a retired version. Fails if another version of the "
                                    "same family is already active"),
};

}  // namespace

constinit const Command SILO_PACKAGE =
    group("package", "Manage the silo's package catalog (RFD 00025)", COMMANDS);

}  // namespace corveladm::commands
