// dns-setup gate DNS_PLAN [--resolver ADDRESS]... [--force]
// dns-setup qualify DNS_PLAN [--force]
// dns-setup provision DNS_PLAN --endpoint URL --image-uuid UUID --image-stamp STAMP
//           [--control-url URL]... [--control-address ADDRESS]...
//
// Runs one DNS step of setup for the plan's DNS section (read from DNS_PLAN, as JSON) on the live
// host: the delegation gate, the serving qualification, or corvel-dnsedge0's provisioning through
// the control plane at URL. It prints what the step prints, an error on standard error, and exits
// 1 when the step fails.

#include <cstdio>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/log.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/setup/delegation.hpp"
#include "corveladm/setup/dns_serving.hpp"
#include "corveladm/setup/dnsedge.hpp"
#include "host-resources/resources/real_host.hpp"

namespace {

using corvel::Result;
using namespace corveladm::setup;

struct Arguments {
  std::string step;
  std::string plan_file;
  bool force = false;
  std::vector<std::string> resolvers;
  std::string endpoint;
  corvel::channel::ImageEntry image;
  std::vector<std::string> control_urls;
  std::vector<std::string> control_addresses;
};

Result<Arguments> parse(const std::vector<std::string>& words) {
  if (words.size() < 2) return corvel::fail("usage: dns-setup gate|qualify|provision DNS_PLAN ...");
  Arguments args{.step = words[0], .plan_file = words[1]};
  for (size_t i = 2; i < words.size(); ++i) {
    const auto& word = words[i];
    const auto next = [&]() -> Result<std::string> {
      if (i + 1 == words.size()) return corvel::fail("{} needs a value", word);
      return words[++i];
    };
    if (word == "--force") {
      args.force = true;
    } else if (word == "--resolver") {
      args.resolvers.push_back(TRY(next()));
    } else if (word == "--endpoint") {
      args.endpoint = TRY(next());
    } else if (word == "--image-uuid") {
      args.image.uuid = TRY(corvel::Uuid::parse(TRY(next())));
    } else if (word == "--image-stamp") {
      args.image.stamp = TRY(next());
    } else if (word == "--control-url") {
      args.control_urls.push_back(TRY(next()));
    } else if (word == "--control-address") {
      args.control_addresses.push_back(TRY(next()));
    } else {
      return corvel::fail("unknown argument {}", word);
    }
  }
  return args;
}

/// The genesis record of a DNS section alone: the external network is a /24 without a gateway.
Result<DnsGenesis> genesis_of(const std::string& file) {
  const auto text = TRY(corvel::read_file(file).context("read {}", file));
  DnsGenesis dns{.dns = TRY(corvel::record::from_json<corvel::config::DnsPlan>(text))};
  dns.admin_address = dns.dns.dnsedge0_admin_address.value_or("");
  dns.external_network = dns.dns.external_network.value_or("external");
  dns.external_netmask = "255.255.255.0";
  return dns;
}

Result<> run(const Arguments& args) {
  const auto dns = TRY(genesis_of(args.plan_file));
  if (args.step == "gate") return run_delegation_preflight_gate(dns, args.resolvers, args.force);
  if (args.step == "qualify") return qualify_dns_serving(dns, args.force);
  if (args.step == "provision") {
    const LiveSetupHost host(
        std::make_shared<host_resources::resources::RealHost>(TRY(corvel::open_host())));
    const Plan plan{.control_nic_tag = "admin", .control_netmask = "255.255.255.0"};
    const auto zone = TRY(provision_dnsedge(host, plan, dns, args.image, args.endpoint,
                                            args.control_urls, args.control_addresses));
    std::printf("zone %s\n", zone.to_string().c_str());
    return {};
  }
  return corvel::fail("unknown step {}", args.step);
}

}  // namespace

int main(int argc, char** argv) {
  corvel::init_logging("CORVELADM_LOG", "warn");
  auto args = parse({argv + 1, argv + argc});
  auto done = args ? run(*args) : Result<>(args.error());
  std::fflush(stdout);
  if (done) return 0;
  std::fprintf(stderr, "error: %s\n", done.error().joined().c_str());
  return 1;
}
