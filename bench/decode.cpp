// Reads a file that holds a JSON list of instances, decodes it into the API's structs, and prints
// how many there were.

#include <cstdio>

#include "corvel-admin-client/compute.hpp"
#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"

namespace corvel::bench {
namespace {

Result<> decode(const Path& path) {
  const auto text = TRY(read_file(path).context("read {}", path));
  const auto instances = TRY(record::from_json<std::vector<admin::Instance>>(text));
  fmt::print("{} instances\n", instances.size());
  return {};
}

}  // namespace
}  // namespace corvel::bench

int main(int argc, char** argv) {
  using namespace corvel;
  const Result<> outcome = argc == 2 ? bench::decode(argv[1]) : fail("usage: bench-decode FILE");
  if (!outcome) fmt::print(stderr, "{}\n", outcome.error().joined());
  return outcome ? 0 : 1;
}
