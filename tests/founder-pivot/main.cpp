// founder-pivot --corveld-ip IP --fdb-ip IP --nic-tag TAG --founder UUID --fdb-zone UUID
//               --image UUID --stamp STAMP [--resolver IP] [--no-fdb] [--resume]
//               [--domain ZONE --acme DIRECTORY --dnsedge IP] [--answers-hash HASH]
//
// Runs the founder pivot on the live host as the genesis bootstrap ends with it, for a plan of
// those addresses, and prints the surviving endpoint and zone. Its waits pass at once: the clock's
// sleeps advance it without waiting, while its wall time stays that of the host. An error is
// printed on standard error, and the program exits 1.

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "corvel-base/host_gate.hpp"
#include "corveladm/setup/founder_pivot.hpp"
#include "host-resources/resources/real_host.hpp"

namespace {

using namespace corvel;
using namespace corveladm::setup;

/// The host's time, but a sleep is over at once.
class HurriedClock final : public Clock {
 public:
  Time now() const override { return Time::now(); }
  Duration monotonic() const override { return system_clock().monotonic() + skipped_; }
  void sleep(Duration duration) override { skipped_ += duration; }

 private:
  Duration skipped_{};
};

using Options = std::map<std::string, std::string, std::less<>>;

Result<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--resume" || word == "--no-fdb") {
      options[word] = "";
    } else if (i + 1 < argc) {
      options[word] = argv[++i];
    } else {
      return fail("{} needs a value", word);
    }
  }
  return options;
}

Result<> run(const Options& options) {
  const auto option = [&](std::string_view name) -> Result<std::string> {
    const auto found = options.find(name);
    if (found == options.end()) return fail("{} is required", name);
    return found->second;
  };
  const auto optional = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
  };

  Plan plan;
  plan.corveld_ip = TRY(option("--corveld-ip"));
  plan.fdb_ip = TRY(option("--fdb-ip"));
  plan.control_nic_tag = TRY(option("--nic-tag"));
  plan.control_netmask = "255.255.255.0";
  plan.resolver = optional("--resolver");
  plan.corveld_memory_gb = 4;
  plan.corveld_disk_gb = 20;
  plan.fdb_cluster_secret = Secret("0123456789abcdef0123456789abcdef");
  plan.duzazadov_admin_client_secret = Secret(std::string(64, 'a'));

  const corvel::channel::ImageEntry platform{.stamp = TRY(option("--stamp")),
                                             .uuid = TRY(Uuid::parse(TRY(option("--image"))))};
  const auto founder = TRY(Uuid::parse(TRY(option("--founder"))));
  std::vector<GenesisZone> zones{{.alias = "corvel-corveld",
                                  .control_ip = plan.corveld_ip,
                                  .image_stamp = platform.stamp,
                                  .kind = store::InfraZoneKind::Corveld,
                                  .zone = founder,
                                  .image = platform.uuid}};
  if (!options.contains("--no-fdb"))
    zones.push_back({.alias = "corvel-fdb0",
                     .control_ip = plan.fdb_ip,
                     .image_stamp = platform.stamp,
                     .kind = store::InfraZoneKind::Fdb,
                     .zone = TRY(Uuid::parse(TRY(option("--fdb-zone")))),
                     .image = platform.uuid});

  std::optional<DnsGenesis> dns;
  if (const auto domain = optional("--domain")) {
    dns.emplace();
    dns->dns.domain = *domain;
    dns->dns.acme = config::AcmePlan{
        .enabled = true, .directory = TRY(config::AcmeDirectory::parse(TRY(option("--acme"))))};
    dns->admin_address = TRY(option("--dnsedge"));
  } else {
    plan.insecure_issuer = true;
  }

  std::optional<AnswersHandoff> handoff;
  if (const auto hash = optional("--answers-hash"))
    handoff = AnswersHandoff{.answers_hash = *hash, .answers_fingerprint = "fingerprint"};

  HurriedClock clock;
  const auto live = std::make_shared<host_resources::resources::RealHost>(TRY(open_host()), clock);
  const LiveSetupHost host(live);
  const auto survivor = TRY(founder_pivot(host, plan, founder, zones, platform, handoff,
                                          std::nullopt, dns ? &*dns : nullptr,
                                          options.contains("--resume"), *live, clock, std::cout));
  std::cout << fmt::format("survivor {} {}\n", survivor.endpoint, survivor.zone);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const auto done = [&]() -> Result<> { return run(TRY(parse(argc, argv))); }();
  if (done) return 0;
  std::cerr << "error: " << done.error().joined() << "\n";
  return 1;
}
