// `cn reservoir` and `cn sandbox`: where one node departs from the cluster's defaults. An override
// is always replaced as a whole, so clearing it is setting an empty one.
#include <cmath>

#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {
namespace {

constexpr std::string_view INHERIT = "(inherit)";
constexpr std::string_view CLEAR_ABOUT =
    "Clear the per-CN override; the CN reverts to the cluster defaults";

/// JSON has no number for NaN or infinity: either would travel as null, and clear the field.
Result<float> parse_share(std::string_view text) {
  const float share = TRY(args::parse_value<float>(text));
  if (!std::isfinite(share)) return fail("must be a finite number");
  return share;
}

std::string share_text(std::optional<float> share) {
  return share ? fmt::format("{:.2f}", *share) : std::string(INHERIT);
}

struct Reservoir {
  CnArg cn;
  admin::SetCnReservoirRequest body;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(body.reservoir_enabled, "--enabled <ENABLED>",
          "Enable (`true`) or disable (`false`) the reservoir on this CN");
    a.add(body.reservoir_percent, "--percent <PERCENT>",
          "Reservoir floor as a fraction of physical RAM (`0.0..=1.0`)", parse_share);
  }
};

Result<> cn_reservoir_set(Context& ctx, const Reservoir& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto request = client.cn_reservoir_update().cn(TRY(args.cn.id(client))).body(args.body);
  const auto view = TRY(request.send().context("set cn reservoir"));
  if (TRY(emit(ctx.output, view))) return {};

  println("CN {} reservoir override:", view.server_uuid);
  println("  enabled: {}", text_or(view.reservoir_enabled, INHERIT));
  println("  percent: {}", share_text(view.reservoir_percent));
  println("  effective: enabled={} percent={:.2f}", view.effective_enabled, view.effective_percent);
  return {};
}

Result<> cn_reservoir_clear(Context& ctx, const CnArg& cn) {
  return cn_reservoir_set(ctx, {.cn = cn});
}

struct Sandbox {
  CnArg cn;
  admin::SetCnSandboxRequest body;

  void declare(Args& a) {
    a.flatten(cn);
    a.add(body.enabled, "--enabled <ENABLED>",
          "Take sandbox jobs on this CN (`true`) or not (`false`)");
    a.add(body.max_per_node, "--max <MAX>", "Sandboxes this CN runs at once (1 to 50)");
    a.add(body.reservoir_percent, "--reservoir-percent <RESERVOIR_PERCENT>",
          "Share of physical memory (0.0 to 1.0) held in the bhyve reservoir for sandbox guests",
          parse_share);
  }
};

Result<> cn_sandbox_set(Context& ctx, const Sandbox& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto id = TRY(args.cn.id(client));
  auto request = client.cn_sandbox_update().cn(id).body(args.body);
  const auto view = TRY(request.send().context("set the CN's sandbox override"));

  eprintln("The agent reads this at start: corveladm cn exec {} -- svcadm restart corvelagent", id);
  if (TRY(emit(ctx.output, view))) return {};

  println("CN {} sandbox override:", view.server_uuid);
  println("  enabled: {}", text_or(view.enabled, INHERIT));
  println("  max: {}", text_or(view.max_per_node, INHERIT));
  println("  reservoir percent: {}", share_text(view.reservoir_percent));
  println("  effective: enabled={} max={} reservoir_percent={:.2f}", view.effective.enabled,
          view.effective.max_per_node, view.effective.reservoir_percent);
  return {};
}

Result<> cn_sandbox_clear(Context& ctx, const CnArg& cn) {
  return cn_sandbox_set(ctx, {.cn = cn});
}

constexpr Command RESERVOIR_COMMANDS[] = {
    command<cn_reservoir_set>(
        "set",
        "Set the per-CN reservoir override. The override is replaced wholesale: an omitted flag "
        "clears that field so it inherits the cluster default (`reservoir.percent_default` / "
        "`reservoir.enabled_default`)"),
    command<cn_reservoir_clear>("clear", CLEAR_ABOUT),
};

constexpr Command SANDBOX_COMMANDS[] = {
    command<cn_sandbox_set>(
        "set",
        "Set the per-CN sandbox override. The override is replaced wholesale: an omitted flag "
        "clears that field so it inherits the cluster default (`sandbox.enabled_default`, "
        "`sandbox.max_per_node_default`, `sandbox.reservoir_percent_default`). The CN's agent "
        "reads it at start"),
    command<cn_sandbox_clear>("clear", CLEAR_ABOUT),
};

}  // namespace

constinit const Command CN_RESERVOIR =
    group("reservoir", "Per-CN bhyve memory reservoir override", RESERVOIR_COMMANDS);

constinit const Command CN_SANDBOX =
    group("sandbox",
          "Per-CN sandbox override: whether the CN takes sandbox jobs, how many, and the memory it "
          "holds for them",
          SANDBOX_COMMANDS);

}  // namespace corveladm::commands
