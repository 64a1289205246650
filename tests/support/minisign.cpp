#include "support/minisign.hpp"

#include <stdexcept>

#include "corvel-base/process.hpp"

namespace corvel::testing {
namespace {

void minisign(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "minisign");
  const auto output = run_process({.argv = std::move(arguments), .timeout = 60s});
  if (!output || !output->status.success()) throw std::runtime_error("minisign failed");
}

std::string read(const std::string& path) {
  auto text = read_file(path);
  if (!text) throw std::runtime_error("cannot read " + path);
  return std::move(*text);
}

}  // namespace

Signer::Signer() : directory_(TempDir::create().take()) {
  minisign({"-G", "-W", "-p", file("public"), "-s", file("secret")});
}

std::string Signer::public_key() const {
  return read(file("public"));
}

std::string Signer::sign(std::string_view data, const char* mode,
                         std::string_view trusted_comment) const {
  if (!write_atomic(file("data"), data)) throw std::runtime_error("cannot write the data");
  minisign({mode, "-s", file("secret"), "-m", file("data"), "-t", std::string(trusted_comment)});
  return read(file("data.minisig"));
}

std::string Signer::file(const char* name) const {
  return directory_.path() / name;
}

}  // namespace corvel::testing
