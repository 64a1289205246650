#include "corveladm/setup/host.hpp"

#include "corvel-base/process.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::setup {

Result<LiveSetupHost> LiveSetupHost::open() {
  return LiveSetupHost(
      std::make_shared<host_resources::resources::RealHost>(TRY(corvel::open_host())));
}

Result<std::optional<Uuid>> LiveSetupHost::zone_lookup(std::string_view alias) const {
  return host_->zone_lookup(alias);
}

Result<std::optional<std::string>> LiveSetupHost::zone_metadata(const Uuid& zone,
                                                                std::string_view key) const {
  return host_->zone_metadata(zone, key);
}

// Not through the resources' runner, which logs what a tool printed: here that is a cluster file
// or the object store's credentials.
Result<ProcessOutput> LiveSetupHost::run(const std::vector<std::string>& argv) const {
  return run_process({.argv = argv});
}

std::optional<std::string> LiveSetupHost::read_file(const Path& path) const {
  auto text = corvel::read_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace corveladm::setup
