/*
 * Lists, shows, sets and resets the cluster-wide settings, and shows the sandbox feature gates as
 * a table of their own. Reads go through `all_settings` and `read_setting`, which attach the error
 * context. Set passes the operator's text through `parse_config_value` and may first hold an image
 * pin against the reconciler. Reset reads the setting before it asks for confirmation, so that the
 * operator sees what would be lost.
 */
#include "corvel-admin-client/control.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/commands/system/config_gates.hpp"
#include "corveladm/commands/system/config_hold.hpp"
#include "corveladm/commands/system/config_value.hpp"
#include "corveladm/views/system.hpp"

namespace corveladm::commands {
namespace {

Result<std::vector<admin::ConfigEntry>> all_settings(const Client& client) {
  return client.config_list().send().context("list config");
}

// Shared by get and reset, so a failed read carries the same context in both.
Result<admin::ConfigEntry> read_setting(const Client& client, const std::string& key) {
  return client.config_view().key(key).send().context("get config key");
}

// Renders a value the way a table cell does; a value whose cell has no text prints as "(unset)".
std::string config_scalar(const record::Value& value) {
  return views::json_cell(value).text().value_or("(unset)");
}

Result<> config_list(Context& ctx) {
  // Checked before the request, so output options that do not fit the view fail without fetching
  // the settings.
  TRY(views::CONFIG.check(ctx.output));
  return render_list(views::CONFIG, TRY(all_settings(TRY(ctx.client()))), ctx.output);
}

struct Get {
  std::string key;

  void declare(Args& a) { a.add(key, "<KEY>", "Dotted key name, e.g. `sweeper.interval_secs`"); }
};

Result<> config_get(Context& ctx, const Get& args) {
  const auto entry = TRY(read_setting(TRY(ctx.client()), args.key));
  // Structured output carries the whole entry and ends here; the lines below are for people only.
  if (TRY(emit(ctx.output, entry))) return {};

  println("{} = {}", entry.key, config_scalar(entry.value));
  println("  default:     {}", config_scalar(entry.default_));
  println("  restart:     {}", yes_no(entry.restart_required));
  // An override does not change the stored value printed above, so it is named separately: the two
  // can differ in a running server.
  if (entry.env_override) {
    println("  env override: {} (this is shadowing the stored value at boot)", *entry.env_override);
  }
  println("  {}", entry.description);
  return {};
}

struct Set {
  std::string key;
  std::string value;
  bool hold = false;

  void declare(Args& a) {
    a.add(key, "<KEY>", "Dotted key name, e.g. `metrics.backend`");
    a.add(value, "<VALUE>", "New value");
    a.add(hold, "--hold",
          "For an image pin: also add the key to `image_pins.held`, so the intent reconciler does "
          "not move it back to the channel's image. Take it off that list to follow the channel "
          "again");
  }
};

Result<> config_set(Context& ctx, const Set& args) {
  const auto client = TRY(ctx.client());

  // The hold comes first, or the reconciler could undo the new value in between.
  if (args.hold) {
    // A key that is no image pin fails here and ends the command, so the setting itself is not
    // written.
    TRY(hold_image_pin(client, args.key));
    println("{} is held: the intent reconciler leaves it alone", args.key);
  }

  // The key takes part in the parsing: the same text `a,b` becomes a list for `api.names`, but a
  // string for a key with no list form.
  const auto value = TRY(parse_config_value(args.key, args.value));
  const auto entry = TRY(
      client.config_update().key(args.key).body({.value = value}).send().context("set config key"));

  // Printed from the entry that the server returned, not from the argument, so the operator sees
  // the value as the server reports it.
  println("{} = {}", entry.key, config_scalar(entry.value));
  // Whether a restart is needed is a property of each key, taken from the returned entry.
  println("{}", entry.restart_required ? "saved; restart corveld to apply" : "saved");
  if (entry.env_override) {
    println("note: {} is set in corveld's environment and will shadow this value at boot",
            *entry.env_override);
  }
  return {};
}

// Fetches every setting and lets `config_gates::rows` pick out the gates, because one row draws on
// two keys: the mode and its list of tenants.
Result<> config_features(Context& ctx) {
  TRY(config_gates::FEATURES.check(ctx.output));
  const auto settings = TRY(all_settings(TRY(ctx.client())));
  return render_list(config_gates::FEATURES, config_gates::rows(settings), ctx.output);
}

struct Reset {
  MutatingArgs mutating;
  std::string key;

  void declare(Args& a) {
    a.flatten(mutating);
    a.add(key, "<KEY>", "Dotted key name").heading("Confirmation");
  }
};

Result<> config_reset(Context& ctx, const Reset& args) {
  const auto client = TRY(ctx.client());
  // The current value, the default and the restart flag in the summary all come from this read. If
  // it fails, the command ends before any confirmation or reset.
  const auto entry = TRY(read_setting(client, args.key));

  const auto summary =
      fmt::format("reset {} from {} to its default {}{}", entry.key, entry.value, entry.default_,
                  entry.restart_required ? " (takes effect on the next corveld restart)" : "");
  // The return type is spelled out because `return {}` gives the compiler nothing to deduce it
  // from. The response to the reset is dropped; only its failure matters. The callback borrows
  // `client` and `args`, which live until this call returns.
  return ctx.confirm_and_run(args.mutating, {"reset config key", summary}, [&]() -> Result<> {
    TRY(client.config_reset().key(args.key).send().context("reset config key"));
    return {};
  });
}

constexpr Command COMMANDS[] = {
    command<config_list>("list",
                         "List every configuration key with its value, default, description, and "
                         "any environment variable overriding it")
        .alias("ls"),
    command<config_get>("get", "Show one configuration key"),
    command<config_set>(
        "set",
        "Set one configuration key. The value is parsed as JSON when it looks like JSON (`30`, "
        "`true`, `null`); otherwise it is taken as a string (`clickhouse`, `http://metrics:8123`). "
        "A `sandbox.feature.<name>.tenants` key takes tenant ids separated by commas, or `none`. "
        "`api.names` and `preview.domains` take names separated by commas, primary first; an empty "
        "value turns previews off. Both apply with no restart"),
    command<config_features>("features",
                             "List every sandbox feature gate with its mode and the tenants an "
                             "`allowlist` gate lets through, and the preview domains. Set a gate "
                             "with `corveladm config set sandbox.feature.<name> off|allowlist|on`"),
    command<config_reset>("reset", "Reset one configuration key to its built-in default"),
};

}  // namespace

constinit const Command CONFIG =
    group("config", "View and change cluster-wide corveld settings", COMMANDS)
        .details(
            "View and change cluster-wide corveld settings (fleet-admin only). The minimum corveld "
            "needs to start lives in its bootstrap config file; everything here lives in "
            "FoundationDB and takes effect on the next corveld restart.");

}  // namespace corveladm::commands
