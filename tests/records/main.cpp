// Reads a TOML document from standard input as a generic value, and prints it as JSON or else the
// failure:
//
//   record-probe < plan.toml
#include <iostream>
#include <iterator>
#include <string>

#include "corvel-record/json.hpp"
#include "corvel-record/toml.hpp"

int main() {
  std::string text(std::istreambuf_iterator<char>(std::cin), {});
  auto value = corvel::record::from_toml(text);
  if (!value) {
    fmt::print(stderr, "{}\n", value.error().joined());
    return 1;
  }
  fmt::print("{}\n", corvel::record::to_json(*value));
}
