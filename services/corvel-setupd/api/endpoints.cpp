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

/// A template ends in its one variable, and only a row that reads its path has one. That the
/// variable is the member of the input, the tests check: the tables are not known here.
consteval bool variables_end_paths() {
  for (const Endpoint& row : ENDPOINTS) {
    const size_t open = row.path.find('{');
    if (open == std::string_view::npos) {
      if (row.input == Input::PathParams) return false;
      continue;
    }
    const size_t colon = row.path.find(':', open);
    if (row.input != Input::PathParams || colon == std::string_view::npos) return false;
    if (row.path.substr(colon) != ":.*}" || row.path[open - 1] != '/') return false;
  }
  return true;
}
static_assert(variables_end_paths(), "a path variable ends its template and feeds the input");

consteval bool routes_are_distinct() {
  for (size_t i = 0; i < ENDPOINTS.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ENDPOINTS[i].path == ENDPOINTS[j].path) return false;
      if (ENDPOINTS[i].operation_id == ENDPOINTS[j].operation_id) return false;
    }
  }
  return true;
}
static_assert(routes_are_distinct(), "each path and each operation id is one endpoint's");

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
