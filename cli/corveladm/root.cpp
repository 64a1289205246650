#include "corveladm/root.hpp"

#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/fdb/commands.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/infra/commands.hpp"
#include "corveladm/commands/intent/commands.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/nodes/commands.hpp"
#include "corveladm/commands/program/commands.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/commands/setup/commands.hpp"
#include "corveladm/commands/signin/commands.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/commands/update/commands.hpp"
#include "corveladm/release/this_build.hpp"

namespace corveladm {
namespace {

using args::mount;
using namespace commands;

// The agent guide lists the commands in this order.
constexpr Command COMMANDS[] = {
    // The session.
    mount(CONFIGURE),
    mount(LOGIN),
    mount(LOGOUT),
    mount(WHOAMI),
    mount(COMPLETION),
    mount(LLMS_TXT),
    mount(LLMS_FULL_TXT),
    mount(ENV),
    mount(API_KEY),

    // Nodes and instances.
    mount(CN),
    mount(INSTANCE),
    mount(DISK),
    mount(NIC),

    // Networks.
    mount(VPC),
    mount(SUBNET),
    mount(FLOATING_IP),
    mount(FIREWALL_RULE),
    mount(NAT_GATEWAY),
    mount(ROUTE_TABLE),
    mount(ROUTE),

    // The fleet.
    mount(SYSTEM),
    mount(LS),
    mount(CNS),
    mount(FIND),
    mount(LEGACY),
    mount(DORVABLOCK),
    mount(AUDIT),
    mount(OPERATION),
    mount(JOB),
    mount(METERING),
    mount(MIGRATION),

    // Tenants.
    mount(SILO),
    mount(TENANT),
    mount(IMAGE),
    mount(SSH_KEY),
    mount(AUTH),
    mount(META),
    mount(IDENTITY),

    // The control plane.
    mount(INTENT),
    mount(STORAGE),
    mount(WORKSPACE),
    mount(STORAGE_USER),
    mount(CONFIG),
    mount(INFRA),
    mount(FDB),

    // Release.
    mount(INSTALL),
    mount(SETUP),
    mount(UPDATE),
    mount(VERSIONS),
    mount(SELF_UPDATE),
    mount(API_VERSION),
    mount(CHANNEL),
    mount(PI),
};

std::string root_template(const Command& root) {
  return help::root_template(root, PROGRAM, help_groups());
}

}  // namespace

std::vector<help::Group> help_groups() {
  return {
      {"Session",
       {"configure", "login", "logout", "whoami", "env", "api-key", "completion", "llms.txt",
        "llms-full.txt"}},
      {"Inventory", {"ls", "cns", "instance", "cn", "image", "disk", "find"}},
      {"Networking",
       {"vpc", "subnet", "nic", "floating-ip", "firewall-rule", "nat-gateway", "route-table",
        "route"}},
      {"Tenancy", {"silo", "tenant", "ssh-key", "auth", "meta", "identity"}},
      {"Operations",
       {"operation", "job", "migration", "audit", "metering", "config", "intent", "legacy"}},
      {"Storage", {"storage", "dorvablock", "workspace", "user"}},
      {"Control plane", {"system", "infra", "fdb", "pi", "channel"}},
      {"Release", {"install", "setup", "update", "versions", "self-update"}},
  };
}

void Cli::declare(Args& a) {
  a.add(connection.endpoint, "--endpoint <ENDPOINT>",
        "Override the cluster endpoint. Falls back to `CORVELADM_ENDPOINT` then to the `endpoint` "
        "field in the on-disk config")
      .global();
  a.add(connection.api_key, "--api-key <API_KEY>",
        "Authenticate with this API key instead of the stored login session. Falls back to "
        "`CORVELADM_API_KEY` if not given on the command line")
      .global();
  a.add(timeout, "--timeout <SECS>",
        "Give up on a request after this many seconds. 0 waits forever")
      .defaults_to(60)
      .global();
  a.add(verbose, "-v, --verbose", "On error, print the full cause chain for a bug report").global();
  a.flatten(output);
}

constinit const Command ROOT = args::group(PROGRAM, "Corvel Cloud operator CLI", COMMANDS)
                                   .arguments<Cli>()
                                   .version(VERSION)
                                   .help_template(root_template);

}  // namespace corveladm
