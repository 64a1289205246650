// Downloads a URL into a file as an image or an agent bundle is downloaded, and prints the
// SHA-256 that the download computed while it streamed.

#include <cstdio>
#include <cstdlib>

#include "host-resources/http.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench-download URL SIZE FILE\n");
    return 2;
  }
  const auto digest =
      host_resources::http::http_download(argv[1], std::strtoull(argv[2], nullptr, 10), argv[3]);
  if (!digest) {
    std::fprintf(stderr, "error: %s\n", digest.error().joined().c_str());
    return 1;
  }
  std::printf("%s\n", digest->c_str());
  return 0;
}
