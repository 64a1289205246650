// Answers each line of standard input with one line:
//
//   {"type": "Vpc", "json": "..."}                           reads the text and writes it back
//   {"operation": "vpc_view", "url": "...", "arguments": {}}  sends the operation
//
// The answer is {"json": "..."} or {"error": "..."}.

#include <iostream>
#include <map>

#include "api/probe.hpp"

namespace corvel::probe {
namespace {

struct Registry {
  std::map<std::string_view, Answer (*)(const Call&)> operations;
  std::map<std::string_view, Answer (*)(std::string_view)> types;
};

Registry& registry() {
  static Registry registry;
  return registry;
}

Answer serve(std::string_view line, const http::Client& transport) {
  const auto request = TRY(record::from_json(line));
  if (auto name = request["type"].as_string()) {
    return registry().types.at(*name)(request["json"].as_string().value());
  }

  Call call{request["arguments"], std::string(request["url"].as_string().value()), transport};
  return registry().operations.at(request["operation"].as_string().value())(call);
}

}  // namespace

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

int main() {
  using corvel::record::Object;

  const corvel::http::Client transport;
  for (std::string line; std::getline(std::cin, line);) {
    auto answer = corvel::probe::serve(line, transport);
    auto reply = answer ? Object{{"json", *answer}} : Object{{"error", answer.error().joined()}};
    std::cout << corvel::record::to_json(reply) << std::endl;
  }
}
