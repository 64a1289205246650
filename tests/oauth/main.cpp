// Runs one grant of the OAuth library, and prints the tokens as JSON or else the failure:
//
//   oauth-probe ISSUER CLIENT_ID device SCOPE
//   oauth-probe ISSUER CLIENT_ID refresh TOKEN
#include <string>
#include <vector>

#include "corvel-record/json.hpp"
#include "identity-oauth/client.hpp"

namespace corvel::oauth {
namespace {

Result<TokenGrantResponse> run(const std::vector<std::string>& words) {
  if (words.size() != 4) return fail("expected an issuer, a client id, a grant and its argument");

  const auto realm = OAuthClient::from_issuer_with_client(words[0], http::Client());
  const auto& client_id = words[1];
  if (words[2] == "refresh") return realm.refresh_grant(Secret(words[3]), client_id);

  const auto grant = TRY(realm.start_device_authorization(client_id, words[3]));
  return realm.wait_for_device_token(grant.device_code, client_id,
                                     DevicePollPolicy::from_grant(grant));
}

}  // namespace
}  // namespace corvel::oauth

int main(int argc, char** argv) {
  const auto tokens = corvel::oauth::run({argv + 1, argv + argc});
  if (!tokens) {
    fmt::print(stderr, "{}\n", tokens.error().joined());
    return 1;
  }
  fmt::print("{}\n", corvel::record::to_json(*tokens));
}
