/*
 * Builds a set of resources that stand for everything to be removed and lets the shared setup
 * machinery preview or destroy it. The list of zones is worked out first, from fixed names and
 * from lookups on the host, and feeds both the image and the zone resources. A dry run and a real
 * teardown start from the same set, so the preview covers the same resources.
 */
#include "corveladm/setup/destroy.hpp"

#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corveladm/setup/gz_vnic.hpp"
#include "host-resources/resources/real_host.hpp"
#include "host-resources/resources/zone.hpp"

namespace corveladm::setup {
namespace {

using namespace host_resources::resources;

// These are listed without a lookup, whether or not the zone exists.
constexpr std::string_view FIXED_ZONES[] = {"corvel-fdb0",       "corvel-corveld",
                                            "corvel-dorvad0",    "corvel-booter0",
                                            "corvel-clickhouse", "corvel-dnsedge0"};

/// The network that a poc apply makes, whatever the plan said.
const group::HostNetworkSpec POC_NETWORK{
    .stub = "corvel0", .vnic = "cpgz0", .address = "192.168.250.1", .prefix_len = 24};

}  // namespace

Result<std::vector<std::string>> teardown_zones(const Quarn& host) {
  std::vector<std::string> zones(std::begin(FIXED_ZONES), std::end(FIXED_ZONES));
  for (const auto series : {"corvel-fdb", "corvel-corveld", "corvel-dorvad"}) {
    // Counts from 1 and stops at the first alias the host does not know: with corvel-fdb1 and
    // corvel-fdb2 present and corvel-fdb3 absent, two are added. A zone numbered beyond a gap is
    // not visited.
    for (unsigned n = 1;; ++n) {
      auto alias = fmt::format("{}{}", series, n);
      // A failed lookup ends the whole listing with an error; taking it for a gap would silently
      // leave zones out.
      if (!TRY(host.zone_lookup(alias))) break;
      zones.push_back(std::move(alias));
    }
  }
  zones.emplace_back("corvel-dorvad");
  return zones;
}

Result<host_resources::setup::Setup> teardown_set(const std::shared_ptr<RealHost>& host) {
  host_resources::setup::Setup setup;
  setup.root.add(group::network_group(host, POC_NETWORK));
  setup.root.add(gz_vnic_boot_group(host, POC_NETWORK));

  const auto zones = TRY(teardown_zones(*host));
  group::ResourceGroup platform("corvel-platform");
  platform.add(ImageResource::destroy_for_zones(host, "corvel-platform", zones));
  // No spec is given for the zone, since a teardown needs only its alias.
  for (const auto& alias : zones) platform.add(zone::ZoneResource(alias, std::nullopt, host));
  setup.root.add(std::move(platform));

  group::ResourceGroup agent("corvelagent");
  agent.add(DirectoryResource("/var/lib/corvelagent", true, host));
  agent.add(BundleResource("corvelagent", std::nullopt, host));
  agent.add(EnvFileResource::destroy(host, "/opt/corvel/corvelagent/etc/agent.env",
                                     {"CORVELAGENT_ENDPOINT"}));
  agent.add(SmfResource(host, "corvelagent", "/opt/corvel/corvelagent/smf", {}));
  setup.root.add(std::move(agent));

  group::ResourceGroup metrics("vivevozavo");
  metrics.add(BundleResource("vivevozavo", std::nullopt, host));
  setup.root.add(std::move(metrics));
  return setup;
}

Result<> destroy(bool dry_run, bool yes) {
  const auto host = std::make_shared<RealHost>(TRY(open_host()));
  // Building the set already queries the host for zones, so a dry run can fail here too.
  const auto setup = TRY(teardown_set(host));

  if (dry_run) {
    const auto plan = TRY(setup.plan_changes(true));
    host_resources::change::print_changes(plan);
    print_raw("\n== dry run complete — nothing was changed ==\n");
    return {};
  }
  // The prompt is handed over as a callback, along with `yes`, which lets the caller go ahead
  // without being asked.
  TRY(setup.destroy(yes, corvel::cli::prompt_key_confirmation));
  return {};
}

}  // namespace corveladm::setup
