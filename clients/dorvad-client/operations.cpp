/*
 * Maps each admin operation to a method, a path under "admin/v1" and a reply type. Each one
 * prepares its request, adds a JSON body if it has one, and passes it to `into_json` or
 * `into_unit`. A request that cannot be prepared returns its error through `TRY`, and nothing is
 * sent.
 */
#include "corvel-record/json.hpp"
#include "dorvad-client/client.hpp"

namespace corvel::dorvad {
namespace {

using enum http::Method;

// Takes the request by value and hands it back, so callers must move theirs in.
http::Request with_body(http::Request request, record::AnyRef body) {
  request.set_json(record::to_json(body));
  return request;
}

}  // namespace

Result<record::Value> DorvadClient::get_user_policy(const std::string& user,
                                                    const std::string& policy,
                                                    const WorkspaceQ& workspace) const {
  // User and policy are separate segments, so a slash in either is escaped and cannot change the
  // route.
  auto get = TRY(request(Get, {"users", user, "policies", policy}, workspace));
  // The document is returned as a generic value, with no check of its shape.
  return into_json<record::Value>(std::move(get));
}

Result<> DorvadClient::put_user_policy(const std::string& user, const std::string& policy,
                                       const record::Value& document,
                                       const WorkspaceQ& workspace) const {
  auto put = TRY(request(Put, {"users", user, "policies", policy}, workspace));
  // Success rests on the status alone; a body in the reply is ignored.
  return into_unit(with_body(std::move(put), document));
}

Result<std::vector<std::string>> DorvadClient::list_user_policies(
    const std::string& user, const WorkspaceQ& workspace) const {
  auto get = TRY(request(Get, {"users", user, "policies"}, workspace));
  // The reply must be a bare JSON array of strings; anything else is a `Codec` failure.
  return into_json<std::vector<std::string>>(std::move(get));
}

Result<> DorvadClient::delete_user_policy(const std::string& user, const std::string& policy,
                                          const WorkspaceQ& workspace) const {
  return into_unit(TRY(request(Delete, {"users", user, "policies", policy}, workspace)));
}

Result<AccessKey> DorvadClient::create_scoped_access_key(const std::string& user,
                                                         const ScopedAccessKeyRequest& body,
                                                         const WorkspaceQ& workspace) const {
  auto post = TRY(request(Post, {"users", user, "scoped-access-keys"}, workspace));
  // The reply is decoded as the new `AccessKey`. If it fails to decode, the call fails although
  // the daemon has already answered with success.
  return into_json<AccessKey>(with_body(std::move(post), body));
}

Result<Workspace> DorvadClient::get_workspace_quota(const std::string& workspace) const {
  // The workspace is part of the path here and not a query parameter, so an empty name is refused,
  // whereas the user operations would send it.
  return into_json<Workspace>(TRY(request(Get, {"workspaces", workspace, "quota"})));
}

Result<Workspace> DorvadClient::put_workspace_quota(const std::string& workspace,
                                                    const WorkspaceQuotaRequest& body) const {
  auto put = TRY(request(Put, {"workspaces", workspace, "quota"}));
  // The daemon's answer is returned, not an echo of `body`, so the caller sees the workspace as
  // the daemon reports it.
  return into_json<Workspace>(with_body(std::move(put), body));
}

}  // namespace corvel::dorvad
