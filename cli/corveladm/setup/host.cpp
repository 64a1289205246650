#include "corveladm/setup/host.hpp"

#include "corvel-base/process.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "host-resources/live/real_host.hpp"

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
// or the object store's credentials. What setup asks of the host is a listing, a file, a probe or
// a service's restart: each is bounded in time and in what it may print.
Result<ProcessOutput> LiveSetupHost::run(const std::vector<std::string>& argv) const {
  auto output = TRY(
      corvel::cn_platform::run_tool({.argv = argv, .timeout = longest_, .max_kept = MOST_PRINTED}));
  const std::string program = argv.empty() ? "" : argv.front();
  if (output.timed_out) {
    return fail("{} ran longer than {} and was stopped", program,
                corvel::cn_platform::limit_text(longest_));
  }
  if (output.overflowed)
    return fail("{} printed more than {} bytes and was stopped", program, MOST_PRINTED);
  return output;
}

std::optional<std::string> LiveSetupHost::read_file(const Path& path) const {
  auto text = corvel::read_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace corveladm::setup
