/*
 * Holds the name-to-function tables and the JSON steps that registered functions share.
 */
#include "api/probe.hpp"

namespace corvel::probe {

Registry& registry() {
  // Built on first use, so registrations made during static initialisation find it ready in
  // whatever order they run.
  static Registry registry;
  return registry;
}

void Call::read(std::string_view name, record::AnyOut out) const {
  record::read_value(arguments[name], out).value();
}

bool operation(std::string_view id, Answer (*send)(const Call&)) {
  return registry().operations.emplace(id, send).second;
}

bool type(std::string_view name, Answer (*rewrite)(std::string_view json)) {
  return registry().types.emplace(name, rewrite).second;
}

Answer rewrite(std::string_view json, record::AnyOut place) {
  TRY(record::read_json(json, place));
  return record::to_json({place.type(), place.object()});
}

}  // namespace corvel::probe
