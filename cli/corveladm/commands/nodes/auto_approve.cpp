#include "corvel-base/text.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/client.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {
namespace {

using admin::AutoApproveWindow;

void print_auto_approve_window(const AutoApproveWindow& window) {
  println("  opened_at:       {}", window.opened_at.to_rfc3339());
  println("  expires_at:      {}", window.expires_at.to_rfc3339());
  println("  remaining_count: {}", text_or(window.remaining_count, "(unlimited)"));
  println("  opened_by:       {}", window.opened_by);
}

constexpr size_t LARGEST_REPLY = 1 << 20;

/// The API's description has no operation for this read, whose reply may be a bare `null`.
Result<std::optional<AutoApproveWindow>> read_window(const Client& client) {
  const auto url = fmt::format("{}/v1/system/hardware/cn-auto-approve", client.base_url());
  http::Request request{
      .url = url,
      .headers = {{"Accept", "application/json"},
                  {"api-version", std::string(Client::API_VERSION)}},
      .timeout = client::request_timeout(),
  };
  auto reply = TRY(client.transport().send(std::move(request)).context("GET {}", url));
  // A window is a few fields; a reply past the API's own bound is a fault of the server.
  const auto body =
      from_utf8_lossy(TRY(reply.bytes(LARGEST_REPLY).context("read body from {}", url)));

  if (!reply.is_success()) {
    return fail("get auto-approve window: {}: {}", http::status_text(reply.status()), body);
  }
  return record::from_json<std::optional<AutoApproveWindow>>(body).context(
      "parse auto-approve window response (body={})", quote(body));
}

Result<> cn_auto_approve_status(Context& ctx) {
  const auto window = TRY(read_window(TRY(ctx.client())));
  if (TRY(emit(ctx.output, window))) return {};

  if (window) {
    println("Auto-approve window:");
    print_auto_approve_window(*window);
  } else {
    println("No window open.");
  }
  return {};
}

struct Open {
  admin::OpenAutoApproveRequest body;

  void declare(Args& a) {
    a.add(body.duration_secs, "--duration-secs <DURATION_SECS>",
          "How long to keep the window open. Server clamps to 24h");
    a.add(body.count, "--count <COUNT>",
          "Maximum number of registrations to auto-approve before the window closes early. Omit "
          "for time-bound only");
  }
};

Result<> cn_auto_approve_open(Context& ctx, const Open& args) {
  TRY(ctx.output.format());
  auto request = TRY(ctx.client()).cn_auto_approve_create().body(args.body);
  const auto window = TRY(request.send().context("open auto-approve window"));
  if (TRY(emit(ctx.output, window))) return {};

  println("Auto-approve window opened:");
  print_auto_approve_window(window);
  return {};
}

Result<> cn_auto_approve_close(Context& ctx) {
  TRY(TRY(ctx.client()).cn_auto_approve_delete().send().context("close auto-approve window"));
  println("Auto-approve window closed.");
  return {};
}

constexpr Command COMMANDS[] = {
    command<cn_auto_approve_status>("status",
                                    "Read the current window (or null when none is open)"),
    command<cn_auto_approve_open>("open", "Open or replace the auto-approve window"),
    command<cn_auto_approve_close>("close", "Close the window early. Idempotent"),
};

}  // namespace

constinit const Command CN_AUTO_APPROVE =
    group("auto-approve", "Auto-approve window controls", COMMANDS);

}  // namespace corveladm::commands
