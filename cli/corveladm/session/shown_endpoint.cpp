#include "corveladm/session/shown_endpoint.hpp"

#include "corvel-http/url.hpp"

namespace corveladm {

std::string shown_endpoint(std::string_view endpoint) {
  // An "@" in the path of a sound URL ends no password.
  const auto url = corvel::http::Url::parse(endpoint);
  if (url && url->is_http() && url->userinfo().empty()) return std::string(endpoint);

  const auto at = endpoint.rfind('@');
  auto colon = endpoint.find(':');
  if (colon == endpoint.find("://")) colon = endpoint.find(':', colon + 1);
  if (at == endpoint.npos || colon > at) return std::string(endpoint);

  return fmt::format("{}:***{}", endpoint.substr(0, colon), endpoint.substr(at));
}

}  // namespace corveladm
