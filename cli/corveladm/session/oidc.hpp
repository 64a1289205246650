// What signing in at the identity service and refreshing there have in common.
#pragma once

#include "corveladm/session/config.hpp"
#include "identity-oauth/client.hpp"

namespace corveladm::oidc {

inline constexpr std::string_view CLIENT_ID = "corveladm";

/// The realm of `issuer`, reached with the data center's trust and within --timeout, or within
/// 30 seconds where none or a longer one was given; its replies are read within the same bounds.
oauth::OAuthClient realm(std::string_view issuer);

/// --issuer, or else CORVELADM_DUZAZADOV_ISSUER, or else the stored issuer.
Result<std::string> resolve_issuer(const std::optional<std::string>& flag,
                                   const std::optional<Config>& config);

/// The token, unless it is missing or blank.
Result<Secret> usable_refresh_token(const std::optional<Secret>& token);

/// When the access token of a grant that arrived at `now` runs out.
Result<Time> access_expiry(const oauth::TokenGrantResponse& grant, Time now);

}  // namespace corveladm::oidc
