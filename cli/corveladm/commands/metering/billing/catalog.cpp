/*
 * Validates, plans, applies and shows a silo's billing catalog through the control plane. The
 * first three commands read a JSON manifest, send it as the request body and print the reply; show
 * sends no body. The printers are layered: apply prints the changes as plan does, then the state
 * as show does, so a change to a shared printer alters the output of several commands.
 */
#include "corvel-record/json.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"
#include "corveladm/commands/metering/billing/input.hpp"

namespace corveladm::commands::metering {
namespace {

// Used directly as the arguments of validate, and flattened into Reconcile for plan and apply, so
// the three accept a manifest in the same way.
struct ManifestArgs {
  Path file;

  void declare(Args& a) { a.add(file, "--file <FILE>"); }

  Result<admin::BillingCatalogManifest> read() const {
    // The word "from" is part of the value so that the message reads well both ways: "read billing
    // catalog from standard input" or "read billing catalog plans.json".
    const auto origin = names_stdin(file) ? "from standard input" : file.native();
    const auto text = TRY(read_input(file).context("read billing catalog {}", origin));
    // Parsing into the typed manifest happens on this side, so malformed JSON is reported without
    // a request being sent.
    return record::from_json<admin::BillingCatalogManifest>(text).context(
        "parse billing catalog {} as JSON", file);
  }
};

// Arguments of both plan and apply, so a previewed command line can be applied by changing the
// subcommand alone.
struct Reconcile {
  Uuid silo;
  ManifestArgs manifest;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.flatten(manifest);
  }
};

void print_catalog_changes(const std::vector<admin::BillingCatalogChange>& changes) {
  if (changes.empty()) return println("changes: none");

  println("changes:");
  for (const auto& change : changes) {
    // A change may have no external id, in which case a dash is printed.
    println("  {} {}: {} (external id: {}) - {}", change.resource_type, change.key, change.action,
            change.external_id.value_or("-"), change.detail);
  }
}

void print_binding(const admin::BillingCatalogBinding& binding) {
  print_fields({
      {"schema version", binding.schema_version},
      {"manifest digest", binding.manifest_digest},
      {"applied", time_text(binding.applied_at)},
      {"product family", binding.product_family.external_id},
  });
  for (const auto& [key, metric] : binding.metrics) {
    println("metric {}: {} (event code: {}, dimension: {})", key, metric.external_id,
            metric.event_code, metric.dimension);
  }
  for (const auto& [key, product] : binding.products) {
    println("product {}: {}", key, product.external_id);
  }

  const auto& plan = binding.plan;
  const auto& defaults = plan.subscription_defaults;
  println("plan {}: {} (version: {}, version id: {})", plan.key, plan.external_id, plan.version,
          plan.version_id);
  // Absent defaults are kept apart from an explicit false: the output is "true", "false" or
  // "provider default". The conversion to text gives both branches a string.
  println("subscription charge automatically: {}",
          defaults ? fmt::to_string(defaults->charge_automatically) : "provider default");
}

// The sync result is printed whether or not there is a binding, so a failed sync is visible even
// when nothing has been bound.
void print_catalog_state(const admin::BillingCatalogState& state) {
  const auto& sync = state.last_sync;
  print_fields({
      {"last sync", time_text(sync.attempted_at)},
      {"last sync succeeded", sync.succeeded},
  });
  if (sync.error) println("last sync error: {}", *sync.error);

  // A state without a binding ends here with a dash, which keeps the dereference below valid.
  if (!state.binding) return println("binding: -");
  print_binding(*state.binding);
}

void print_validation(const admin::BillingCatalogValidationResponse& validation) {
  print_fields({
      {"valid", true},  // The server refuses a manifest that is not.
      {"manifest digest", validation.manifest_digest},
      {"metrics", validation.metric_count},
      {"products", validation.product_count},
  });
}

Result<> catalog_validate(Context& ctx, const ManifestArgs& manifest) {
  auto client = TRY(begin_command(ctx));
  // The manifest is read while the request is being built, so a failure to read or parse it
  // returns before send. No silo is named, unlike in plan and apply.
  auto request = client.billing_catalog_verify().body(TRY(manifest.read()));
  return report(ctx, TRY(request.send().context("validate billing catalog")), print_validation);
}

void print_plan(const admin::BillingCatalogPlanResponse& plan) {
  println("manifest digest: {}", plan.manifest_digest);
  print_catalog_changes(plan.changes);
}

Result<> catalog_plan(Context& ctx, const Reconcile& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_catalog_plan().silo(args.silo).body(TRY(args.manifest.read()));
  return report(ctx, TRY(request.send().context("plan billing catalog")), print_plan);
}

// The changes come first, then the state that the reply carries with them.
void print_applied(const admin::BillingCatalogApplyResponse& applied) {
  print_catalog_changes(applied.changes);
  print_catalog_state(applied.state);
}

Result<> catalog_apply(Context& ctx, const Reconcile& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_catalog_apply().silo(args.silo).body(TRY(args.manifest.read()));
  return report(ctx, TRY(request.send().context("apply billing catalog")), print_applied);
}

void print_catalog(const admin::BillingCatalogView& catalog) {
  // This line is printed even when there is no state, so a silo without a catalog still gets an
  // answer.
  println("configured: {}", catalog.configured);
  if (catalog.state) print_catalog_state(*catalog.state);
}

Result<> catalog_show(Context& ctx, const SiloArgs& args) {
  // SiloArgs::run fits here because the operation needs the silo and nothing else; the commands
  // that send a manifest have to build their own request.
  return args.run(ctx, &Client::billing_catalog_view, "show billing catalog", print_catalog);
}

constexpr Command COMMANDS[] = {
    command<catalog_validate>("validate",
                              "Validate a catalog manifest without contacting the billing service"),
    command<catalog_plan>("plan", "Preview remote catalog changes without applying them"),
    command<catalog_apply>("apply",
                           "Reconcile a catalog manifest and retain the resulting bindings"),
    command<catalog_show>("show", "Show the retained bindings and latest sync result for a silo"),
};

}  // namespace

constinit const Command CATALOG =
    group("catalog", "Validate, inspect, and reconcile the billing catalog", COMMANDS);

}  // namespace corveladm::commands::metering
