// Vendor cloud images: what can be built (`nocloud-vendors`, `nocloud-versions`, read from the
// operator's machine) and the build itself, which runs on the control plane
// (`fetch-nocloud`).
#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/images/catalogue.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/watch/operation_watch.hpp"
#include "nocloud-import/vendor.hpp"

namespace corveladm::commands {
namespace {

using admin::OperationStep;
using nocloud::Vendor;

/// The image that the operation's first step labelled "register_image" produced.
Result<admin::Image> registered_image_from_steps(const std::vector<OperationStep>& steps) {
  const auto step = std::ranges::find(steps, "register_image", &OperationStep::label);
  if (step == steps.end()) return fail("operation has no register_image step");
  // A missing output and a JSON null are refused alike, so the dereference below is reached only
  // with a value to parse.
  if (!step->output || step->output->is_null()) {
    return fail("register_image step has no output (operation not finished?)");
  }
  return TRY(record::from_value<admin::Image>(*step->output)
                 .context("parsing register_image output as an Image"));
}

// The owner is spread over `global`, `silo` and `tenant`, of which exactly one may be given.
// `declare` states that rule to the parser and `owner_target_from_flags` applies it again to the
// resolved ids, so a new kind of owner has to be added in both places.
struct FetchNocloud {
  Vendor vendor = Vendor::Ubuntu;
  std::string release;
  bool global = false;
  std::optional<Ref> silo;
  std::optional<Ref> tenant;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(vendor, "<VENDOR>", "Distro vendor (kebab id, e.g. ubuntu, centos-stream)");
    a.add(release, "<RELEASE>",
          "Vendor release token (e.g. 24.04, 9, latest); see `corveladm image nocloud-versions "
          "<VENDOR>`");
    a.add(global, "--global", "Register globally (public scope). Root only");
    a.add(silo, "--silo <SILO>", "Register owned by this silo");
    a.add(tenant, "--tenant <TENANT>", "Register owned by this tenant");
    a.add(no_wait, "--no-wait", "Print the operation id and return instead of watching");
    a.exactly_one_of(global, silo, tenant);
  }
};

// What `--no-wait` gives as structured output: the operation's id alone, since the image is known
// only from a finished step.
struct NoWait {
  Uuid operation_id;
  CORVEL_DESCRIBED;
};

}  // namespace

CORVEL_RECORD(NoWait, FIELD(operation_id));

namespace {

// The reply that starts the build does not name the image. The command watches the operation,
// reads it once more and takes the image from the output of its `register_image` step; with
// `--no-wait` it stops at the operation's id.
Result<> image_fetch_nocloud(Context& ctx, const FetchNocloud& args) {
  // Checked before a client is made, so that an unusable output format ends the command while no
  // build has been started.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto silo = TRY(resolve::silo.id_if(client, args.silo));
  // The silo is handed to the tenant lookup, but as the owner flags exclude each other it is empty
  // whenever a tenant is named.
  const auto tenant = TRY(resolve::tenant.id_if(client, args.tenant, {silo}));
  auto target = TRY(owner_target_from_flags(args.global, silo, tenant));

  // Asked before the build is requested: without a store the command ends here and leaves no
  // operation behind.
  const auto store =
      TRY(client.image_object_store_view().send().context("GET /v1/system/image-object-store"));
  if (!store.configured) {
    return fail(
        "no image object store is configured; the build CN has nowhere to upload the converted "
        "image. Configure one with: corveladm storage cluster bootstrap --spec <file>");
  }

  const admin::StartImageBuild body{
      .release = args.release,
      .target = std::move(target),
      .vendor = std::string(nocloud::vendor_id(args.vendor)),
  };
  const auto started =
      TRY(client.image_build_start().body(body).send().context("POST /v1/image-builds"));
  // From here on the operation exists on the control plane. An error further down ends this
  // command, but nothing here cancels the build.
  const auto operation = started.operation_id;

  if (args.no_wait) {
    if (TRY(emit(ctx.output, NoWait{operation}))) return {};
    println("image build started: operation {}", operation);
    println("watch with: corveladm operation show {}", operation);
    return {};
  }

  println("image build started: operation {}", operation);
  TRY(watch_operation(client, operation, ctx.clock));
  const auto finished =
      TRY(client.operation_view().operation_id(operation).send().context("get finished operation"));
  const auto image = TRY(registered_image_from_steps(finished.steps));
  if (TRY(emit(ctx.output, image))) return {};
  println("registered image {} ({} {})", image.id, image.name, image.version);
  return {};
}

Result<> image_nocloud_vendors(Context& ctx) {
  const auto vendors = nocloud::all_vendors();
  if (TRY(emit(ctx.output, vendors))) return {};
  println("{:<16}  {:<8}  {}", "ID", "OS", "LABEL");
  for (const auto& vendor : vendors)
    println("{:<16}  {:<8}  {}", vendor.id, vendor.os, vendor.label);
  return {};
}

struct VendorArg {
  Vendor vendor = Vendor::Ubuntu;

  void declare(Args& a) { a.add(vendor, "<VENDOR>"); }
};

Result<> image_nocloud_versions(Context& ctx, const VendorArg& args) {
  TRY(ctx.output.format());
  // The vendor is asked directly through this client; `ctx.client()` is not called, so no control
  // plane session is needed.
  const auto client = tls::build_bounded_client(client::fetch_limits());
  const auto releases =
      TRY(nocloud::lookup(args.vendor)
              ->list_versions(client)
              .context("listing {} releases", nocloud::vendor_label(args.vendor)));
  if (TRY(emit(ctx.output, releases))) return {};
  // Reached only for the table: structured output has returned above, with the empty list as it
  // is.
  if (releases.empty()) {
    println("(no releases)");
    return {};
  }
  // Header and rows must keep the same widths. They pad but do not cut: the token `24.04` gets 11
  // spaces to fill its 16 columns, while one longer than 16 pushes the rest of its row to the
  // right.
  println("{:<16}  {:<16}  {:<12}  {:<9}  {}", "TOKEN", "SERIES", "VERSION", "SUPPORTED", "TITLE");
  for (const auto& release : releases) {
    println("{:<16}  {:<16}  {:<12}  {:<9}  {}", release.token, release.series, release.version,
            release.supported ? "yes" : "no", release.title);
  }
  return {};
}

}  // namespace

constinit const Command IMAGE_FETCH_NOCLOUD = command<image_fetch_nocloud>(
    "fetch-nocloud",
    "Build a distro image server-side (NoCloud pipeline): corveld designates a build CN whose "
    "agent "
    "fetches + verifies + converts the upstream image, uploads the blob to the cluster object "
    "store, and registers the resulting image. Watches the operation to completion unless "
    "--no-wait is given");
constinit const Command IMAGE_NOCLOUD_VERSIONS = command<image_nocloud_versions>(
    "nocloud-versions",
    "List a vendor's resolvable NoCloud releases by querying the vendor's catalog from this "
    "machine (no corveld round trip)");
constinit const Command IMAGE_NOCLOUD_VENDORS = command<image_nocloud_vendors>(
    "nocloud-vendors", "List the built-in NoCloud vendors (static catalog, no network)");

}  // namespace corveladm::commands
