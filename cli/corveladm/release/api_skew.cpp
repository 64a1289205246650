/*
 * Finds out which admin API versions a build speaks and whether the running control plane accepts
 * a given one. `of_binary` runs the build as a child process and reads what it prints, while
 * `corveld_serves` sends a health request under one version and uses `refused` to recognise a
 * refusal. Both keep a definite negative result apart from an answer that could not be had, which
 * is a failure.
 */
#include "corveladm/release/api_skew.hpp"

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/status.hpp"
#include "corvel-record/json.hpp"
#include "corveld-cn-platform/tool.hpp"

namespace corveladm::release {
namespace {

// Matched as a prefix, so a message may go on after it. It has to agree with the start of the
// server's text, or a refusal would surface as a failure instead of a no.
constexpr std::string_view REFUSAL = "server does not support this API version";

/// A build answers at once with a line of JSON; a candidate that does not is not waited for, nor
/// longer than a shorter `--timeout`.
constexpr Duration LONGEST_ANSWER = 10s;
constexpr size_t LARGEST_ANSWER = 64 << 10;

}  // namespace

Result<std::optional<ApiVersions>> of_binary(const Path& path) {
  const auto patience = client::fetch_limits(LONGEST_ANSWER).timeout.value_or(LONGEST_ANSWER);
  const CancelToken too_much;
  std::string out, err;
  const auto keep = [&](Stream stream, std::string_view line) {
    auto& kept = stream == Stream::Stdout ? out : err;
    // Both streams share one limit. With 65,000 bytes kept, a line of 536 reaches 65,536, so that
    // line is dropped and the run is cancelled.
    if (out.size() + err.size() + line.size() >= LARGEST_ANSWER) return too_much.cancel();
    kept.append(line).push_back('\n');
  };
  const auto done = TRY(corvel::cn_platform::run_tool({.argv = {path.string(), "api-version"},
                                                       .on_line = keep,
                                                       .keep_output = false,
                                                       .timeout = patience,
                                                       .cancel = too_much})
                            .context("run {} {}", path, "api-version"));
  if (done.timed_out) {
    return fail("{} api-version did not answer within {}s", path, whole_seconds(patience));
  }
  if (done.cancelled)
    return fail("{} api-version printed more than {} bytes", path, LARGEST_ANSWER);
  if (done.status.success()) {
    return TRY(ApiVersions::read(out).context("read the API versions {} prints", path));
  }
  // Both signs are needed: status 2 with other text, or this text with another status, is reported
  // as a failure below.
  if (done.status.code == 2 && err.find("unrecognized subcommand") != std::string::npos) {
    return std::optional<ApiVersions>();
  }
  return fail("{} {} failed ({}): {}", path, "api-version", done.status.to_string(), trim(err));
}

bool refused(const record::Value& body) {
  const auto message = body.is_object() ? body["message"].as_string() : std::nullopt;
  return message && message->starts_with(REFUSAL);
}

Result<bool> corveld_serves(const Client& client, std::string_view admin) {
  const auto url = fmt::format("{}/v1/health", client.base_url());
  http::Request request{.url = url, .timeout = 30s};
  request.headers.set("api-version", std::string(admin));
  auto reply = TRY(client.transport().send(std::move(request)).context("GET {}", url));
  if (reply.is_success()) return true;
  if (reply.status() == 400) {
    const auto text = reply.bytes(LARGEST_ANSWER);
    const auto body = text ? record::from_json(*text) : Result<record::Value>(record::Value());
    // A body that cannot be read or parsed is replaced by an empty value, which is not a refusal,
    // so it ends in the failure below.
    if (refused(body ? *body : record::Value())) return false;
  }
  return fail("corveld answered {} to GET {}, which does not say whether it serves admin API {}",
              http::status_text(reply.status()), url, admin);
}

}  // namespace corveladm::release
