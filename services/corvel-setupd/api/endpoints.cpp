#include "corvel-setupd/api/endpoints.hpp"

#include "corvel-base/text.hpp"

namespace corvel::setupd::api {
namespace {

consteval bool rows_follow_operations() {
  for (size_t i = 0; i < ENDPOINTS.size(); ++i) {
    if (static_cast<size_t>(ENDPOINTS[i].operation) != i) return false;
  }
  return true;
}
static_assert(rows_follow_operations(), "a row stands at the place of its operation");

consteval bool kinds_fit_types() {
  for (const Endpoint& row : ENDPOINTS) {
    if ((row.input == Input::None) != (row.input_type == nullptr)) return false;
    if ((row.reply == Reply::Free) != (row.reply_type == nullptr)) return false;
  }
  return true;
}
static_assert(kinds_fit_types(), "an endpoint has a type exactly where it has an input or a reply");

/// The variable that ends a template, such as "{path:.*}", and the literal part before it.
std::optional<Halves> rest_variable(std::string_view path) {
  if (!path.ends_with(":.*}")) return std::nullopt;
  return rsplit_once(path, "{");
}

}  // namespace

std::string_view method_name(Method method) {
  return method == Method::Get ? "GET" : "POST";
}

std::optional<Route> route(std::string_view path) {
  for (const Endpoint& row : ENDPOINTS) {
    auto variable = rest_variable(row.path);
    if (!variable) {
      if (path == row.path) return Route{.operation = row.operation};
      continue;
    }

    const std::string_view prefix = variable->first;
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    Route found{.operation = row.operation};
    for (std::string_view segment : split(path.substr(prefix.size()), "/")) {
      found.rest.emplace_back(segment);
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace corvel::setupd::api
