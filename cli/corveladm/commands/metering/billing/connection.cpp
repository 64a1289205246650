// The `billing` group, whose own commands look after a silo's connection to the billing service.
#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"
#include "corveladm/commands/metering/billing/input.hpp"
#include "corveladm/commands/metering/commands.hpp"

namespace corveladm::commands::metering {
namespace {

// Reports whether a credential is configured and when it was updated, not the credential itself.
// It serves show, enable, disable and set, so these print alike.
void print_billing_connection(const admin::BillingConnectionView& view) {
  // Status and time are folded into one field. With no test on record the optional stays empty and
  // no text is made up for it.
  const auto last_test = view.last_test.transform([](const admin::BillingConnectionTest& test) {
    return fmt::format("{} ({})", test.status, test.tested_at.to_rfc3339());
  });
  print_fields({
      {"configured", view.configured},
      {"enabled", view.enabled},
      {"endpoint", view.endpoint},
      {"credential configured", view.credential_configured},
      {"credential updated", time_text(view.credential_updated_at)},
      {"last test", last_test},
  });
}

Result<> billing_show(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_connection_view, "show billing connection",
                  print_billing_connection);
}

// Enable and disable go through the same path as show and differ in the operation called, so the
// connection printed is the one in the reply to the change.
Result<> billing_enable(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_connection_enable, "enable billing connection",
                  print_billing_connection);
}

Result<> billing_disable(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_connection_disable, "disable billing connection",
                  print_billing_connection);
}

struct Set {
  Uuid silo;
  std::optional<std::string> billing_endpoint;
  std::optional<Path> api_key_file;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    // Each option is required unless the other is present, so at least one must be given and both
    // may be. An endpoint without a key passes this check; whether the server accepts it is not
    // decided here.
    a.add(billing_endpoint, "--billing-endpoint <BILLING_ENDPOINT>",
          "Billing service base URL. Changing it also requires --api-key-file")
        .required_unless(api_key_file);
    a.add(api_key_file, "--api-key-file <FILE>",
          "Read the API key from this file; use `-` for standard input")
        .required_unless(billing_endpoint);
  }
};

Result<std::string> read_api_key(const Path& path) {
  const auto context = fmt::format("read billing API key from {}",
                                   names_stdin(path) ? "standard input" : path.native());
  // Reading and conversion to text carry the same context, so either failure names the source of
  // the key.
  const auto text = TRY(as_text(TRY(read_input(path).context(context))).context(context));

  // Key files often end in a newline, which must not become part of the key: "abc\n" is sent as
  // "abc". A file holding nothing but whitespace counts as empty and fails before any request.
  const auto key = trim(text);
  if (key.empty()) return fail("billing API key is empty");
  return std::string(key);
}

Result<> billing_set(Context& ctx, const Set& args) {
  auto client = TRY(begin_command(ctx));
  // The endpoint is copied as an optional and the key is set only when a file was named, so the
  // patch carries just what the operator supplied.
  admin::BillingConnectionPatchRequest patch{.endpoint = args.billing_endpoint};
  if (args.api_key_file) patch.api_key = TRY(read_api_key(*args.api_key_file));

  auto view = client.billing_connection_update().silo(args.silo).body(patch).send();
  // Works on the whole result, success or failure, with the key that was just sent. It has to come
  // before the context is added and the reply reported, since both can lead to output.
  view = client::without_secrets(std::move(view), {patch.api_key.value_or("")});
  return report(ctx, TRY(std::move(view).context("set billing connection")),
                print_billing_connection);
}

void print_probe(const admin::BillingConnectionTestResponse& probe) {
  print_fields({
      {"status", probe.result.status},
      {"latency", fmt::format("{} ms", probe.result.latency_millis)},
      {"result recorded", probe.recorded},
  });
}

// A probe that ran and failed is still a successful request, so the outcome is judged by the
// status in the reply and not by the reply's arrival.
Result<> billing_test(Context& ctx, const SiloArgs& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_connection_probe().silo(args.silo);
  const auto probe = TRY(request.send().context("test billing connection"));

  // Reported before the status is judged, so the latency and result are printed for a failed probe
  // too. The command then returns a failure, which a script can detect.
  TRY(report(ctx, probe, print_probe));
  if (probe.result.status == admin::BillingTestStatus::Succeeded) return {};
  return fail("billing connection test failed: {}", probe.result.status);
}

// The two switches act in different places: --force travels in the request body, while --yes is
// used only here to skip the question. Neither implies the other.
struct Reset {
  Uuid silo;
  admin::BillingProviderStateResetRequest body;
  bool yes = false;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(body.force, "--force", "Bypass the active delivery/export safety guard");
    a.add(yes, "--yes", "Skip the interactive confirmation (required for automation)");
  }
};

Result<bool> confirm_billing_reset(Uuid silo) {
  const auto question = fmt::format(
      "Reset local billing provider state for silo {}? Remote Meteroid resources and queued usage "
      "will be retained.",
      silo);
  return prompt_confirmation(question).context(
      "read billing reset confirmation (non-interactive runs need --yes)");
}

void print_reset(const admin::BillingProviderStateResetResponse& reset) {
  print_fields({
      {"catalog state cleared", reset.catalog_cleared},
      {"tenant customer bindings cleared", reset.tenant_bindings_cleared},
      {"previous manifest digest", reset.previous_manifest_digest},
  });
}

Result<> billing_reset(Context& ctx, const Reset& args) {
  // The value is dropped; the call is made for its failure, which must surface before the operator
  // is asked and before anything is reset.
  TRY(ctx.output.format());
  // Checked before the client is obtained, so an unattended run without --yes stops early with a
  // clear message instead of failing at the prompt.
  if (!args.yes && !is_interactive()) return fail("non-interactive billing reset requires --yes");
  auto client = TRY(ctx.client());

  // Declining is a success that sends nothing.
  if (!args.yes && !TRY(confirm_billing_reset(args.silo))) {
    println("aborted; billing provider state was not reset");
    return {};
  }
  auto request = client.billing_provider_state_reset().silo(args.silo).body(args.body);
  return report(ctx, TRY(request.send().context("reset billing provider state")), print_reset);
}

// The mounted groups are defined elsewhere and merely declared extern here, so this constant table
// can refer to them but not read their contents.
constexpr Command COMMANDS[] = {
    mount(CATALOG),
    mount(CUSTOMER),
    mount(EXPORT),
    command<billing_reset>("reset",
                           "Forget local provider-specific IDs without deleting remote resources"),
    command<billing_show>("show", "Show one silo's redacted billing connection"),
    command<billing_set>("set", "Create, update, or rotate one silo's billing connection"),
    command<billing_test>("test",
                          "Perform a bounded authenticated probe without enabling delivery"),
    command<billing_enable>("enable", "Enable delivery without contacting the billing service"),
    command<billing_disable>("disable",
                             "Disable delivery while retaining configuration and credentials"),
};

}  // namespace

constinit const Command BILLING =
    group("billing", "Configure and test silo-scoped delivery to the billing service", COMMANDS);

}  // namespace corveladm::commands::metering
