#include "corvel-setupd/service/network/host_resolvers.hpp"

#include <algorithm>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-setupd/service/storage/host_edits.hpp"

namespace corvel::setupd::storage {

std::vector<std::string> host_resolvers(const Runner& runner) {
  const auto output = [&](std::string_view program, const Arguments& args) {
    return runner.run_output(program, args).value_or("");
  };
  std::vector<std::string> found;
  for (std::string_view link :
       lines(output("/usr/sbin/dladm", {"show-phys", "-p", "-o", "link"}))) {
    const auto servers = output("/sbin/dhcpinfo", {"-i", std::string(trim(link)), "DNSserv"});
    for (std::string_view server : split_whitespace(servers)) found.emplace_back(server);
  }
  const auto resolv_conf = read_file("/etc/resolv.conf").value_or("");
  for (auto& server : nameservers(resolv_conf)) found.push_back(std::move(server));

  std::vector<std::string> unique;
  for (auto& server : found) {
    if (std::ranges::find(unique, server) == unique.end()) unique.push_back(std::move(server));
  }
  return unique;
}

}  // namespace corvel::setupd::storage
