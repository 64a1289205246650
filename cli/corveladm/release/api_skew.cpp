#include "corveladm/release/api_skew.hpp"

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/status.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::release {
namespace {

constexpr std::string_view REFUSAL = "server does not support this API version";

}  // namespace

Result<std::optional<ApiVersions>> of_binary(const Path& path) {
  const auto done = TRY(run_process({.argv = {path.string(), "api-version"}})
                            .context("run {} {}", path, "api-version"));
  if (done.status.success()) {
    return TRY(ApiVersions::read(done.out).context("read the API versions {} prints", path));
  }
  if (done.status.code == 2 && done.err.find("unrecognized subcommand") != std::string::npos) {
    return std::optional<ApiVersions>();
  }
  return fail("{} {} failed ({}): {}", path, "api-version", done.status.to_string(),
              trim(done.err));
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
    const auto text = reply.bytes();
    const auto body = text ? record::from_json(*text) : Result<record::Value>(record::Value());
    if (refused(body ? *body : record::Value())) return false;
  }
  return fail("corveld answered {} to GET {}, which does not say whether it serves admin API {}",
              http::status_text(reply.status()), url, admin);
}

}  // namespace corveladm::release
