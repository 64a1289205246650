/*
 * Collects DNS servers from the DHCP client and from resolv.conf into one list without repeats,
 * and separately cuts or fills a list to exactly two.
 */
#include "corvel-setupd/service/network/host_resolvers.hpp"

#include <algorithm>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"

namespace corvel::setupd::storage {

std::vector<std::string> host_resolvers(const Runner& runner) {
  // A command that fails becomes empty text, which splits into no servers, so one broken tool does
  // not hide what the others found.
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

  // The linear search keeps the first occurrence and the order: a, b from DHCP and b, c from the
  // file give a, b, c.
  std::vector<std::string> unique;
  for (auto& server : found) {
    if (std::ranges::find(unique, server) == unique.end()) unique.push_back(std::move(server));
  }
  return unique;
}

std::vector<std::string> nameservers(std::string_view resolv_conf) {
  std::vector<std::string> found;
  for (std::string_view line : lines(resolv_conf)) {
    const auto rest = strip_prefix(trim(line), "nameserver");
    if (rest && !trim(*rest).empty()) found.emplace_back(trim(*rest));
  }
  return found;
}

std::array<std::string, 2> two_resolvers(const std::vector<std::string>& servers) {
  return {servers.size() > 0 ? servers[0] : "8.8.8.8", servers.size() > 1 ? servers[1] : "8.8.4.4"};
}

std::array<std::string, 2> answers_resolvers(const config::Answers& answers) {
  if (!answers.datacenter) return two_resolvers({});
  return two_resolvers(answers.datacenter->definition.resolvers);
}

}  // namespace corvel::setupd::storage
