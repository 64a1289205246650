// The service's command line. Long options only, besides `-h` and `-V`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvel-args/command.hpp"
#include "corvel-base/address.hpp"

namespace corvel::setupd {

/// A literal address and a port: "0.0.0.0:443" or "[::]:8443"; no host names.
struct ListenAddress {
  IpAddr address;
  uint16_t port = 0;

  static Result<ListenAddress> parse(std::string_view text);
  std::string to_string() const;
  bool is_unspecified() const { return address.bits() == 0; }
};

struct ServiceArgs {
  ListenAddress listen;
  std::vector<std::string> advertise;
  std::filesystem::path state_dir;
  std::filesystem::path corveladm;
  std::optional<std::filesystem::path> facts;
  std::optional<std::string> channel;
  std::optional<std::filesystem::path> image_dir;
  std::optional<std::filesystem::path> answers;
  std::optional<std::filesystem::path> unattended;
  bool resume = false;
  std::optional<std::filesystem::path> banner_to;

  void declare(args::Args& a);
};

/// The names that the certificate and the console give: the advertised ones, or else the listen
/// address's, "localhost" for an unspecified one.
std::vector<std::string> certificate_names(const ServiceArgs& args);

}  // namespace corvel::setupd
