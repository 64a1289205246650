// Answers each line of standard input with one line:
//
//   {"type": "Vpc", "json": "..."}                           reads the text and writes it back
//   {"operation": "vpc_view", "url": "...", "arguments": {}}  sends the operation
//
// The answer is {"json": "..."} or {"error": "..."}.

#include <iostream>

#include "api/probe.hpp"

namespace corvel::probe {
namespace {

Answer serve(std::string_view line, const http::Client& transport) {
  const auto request = TRY(record::from_json(line));
  if (auto name = request["type"].as_string()) {
    return registry().types.at(*name)(request["json"].as_string().value());
  }

  Call call{request["arguments"], std::string(request["url"].as_string().value()), transport};
  return registry().operations.at(request["operation"].as_string().value())(call);
}

}  // namespace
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
