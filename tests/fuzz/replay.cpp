// Stands in for libFuzzer in the ordinary builds: gives the target each file of a folder, once.

#include <filesystem>
#include <vector>

#include "corvel-base/file.hpp"
#include "fuzz/target.hpp"

int main(int argc, char** argv) {
  using namespace corvel;
  fuzz::require(argc == 2 && !std::filesystem::is_empty(argv[1]), "a folder of inputs is given");

  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    fmt::print(stderr, "{}\n", entry.path().string());
    const auto text = read_file(entry.path()).value();

    // Without a terminator or spare room behind it, a read past the end is caught.
    const std::vector<char> input(text.begin(), text.end());
    fuzz::try_input({input.data(), input.size()});
  }
}
