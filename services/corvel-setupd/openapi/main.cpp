// Writes the installer's OpenAPI document, for the page's generated client and for linting:
//   corvel-setupd-openapi VERSION FILE
#include <cstdio>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/api/openapi.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: corvel-setupd-openapi VERSION FILE\n", stderr);
    return 2;
  }
  const auto document = corvel::setupd::api::openapi_document(argv[1]);
  auto written =
      corvel::write_atomic(corvel::Path(argv[2]), corvel::record::to_json_pretty(document) + "\n");
  if (!written) {
    std::fprintf(stderr, "corvel-setupd-openapi: %s\n", written.error().joined().c_str());
    return 1;
  }
  return 0;
}
