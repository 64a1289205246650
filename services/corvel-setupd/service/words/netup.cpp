/*
 * Works out whether the answers give this machine a static admin address and, if they do, applies
 * it to the live host. Deciding is kept apart from acting: decision loads the inputs and has the
 * plan made, decide turns them into a StaticAdmin or a Dhcp, and bring_up then changes the
 * network. Errors travel up as Result values until run prints them and picks the exit status.
 * Standard output gets the bare address alone, while reasons and errors go to standard error, so a
 * caller can capture one without the other.
 */
#include "corvel-setupd/service/words/netup.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-config-core/resolve/matching.hpp"
#include "corvel-setupd/service/install/machine_facts.hpp"
#include "corvel-setupd/service/install/media.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"
#include "corvel-setupd/service/network/admin_network.hpp"
#include "corvel-setupd/service/network/admin_nic.hpp"
#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/service.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd::netup {
namespace {

namespace resources = host_resources::resources;

constexpr std::string_view NO_STATIC_ADDRESS =
    "the answers give this machine no static admin address";

/// The link of the bound NIC or aggregation, by the names this machine gives its MACs.
Result<AdminLink> link_of(const admin_nic::NicLink& nic, const config::Facts& facts) {
  if (const auto* mac = std::get_if<admin_nic::Mac>(&nic))
    return Link{.name = TRY(link_named(mac->mac, facts.nics))};
  // A NicLink that is no Mac has to be an Aggregation; with a further alternative in the variant,
  // std::get would throw here.
  const auto& aggregation = std::get<admin_nic::Aggregation>(nic);
  Aggregate aggregate{.name = aggregation.name, .lacp = aggregation.lacp};
  // A member that has no link name ends the function with an error, so an aggregate is not
  // returned with some of its ports left out.
  for (const auto& member : aggregation.member_macs)
    aggregate.ports.push_back(TRY(link_named(member, facts.nics)));
  return aggregate;
}

}  // namespace

void NetupArgs::declare(args::Args& a) {
  a.add(answers, "--answers <FILE>",
        "The answers document (the install media's `corvel/answers.json`)");
  a.add(state_dir, "--state-dir <DIR>",
        "The installer's state directory, as given to the installer: it keeps the server UUID "
        "assigned to a machine whose firmware has none");
  a.add(facts, "--facts <FILE>",
        "Resolve against this facts snapshot (JSON) instead of gathering them from this machine");
}

Result<NetupDecision> decide(const config::Answers& answers, const config::Plan& plan,
                             const config::Facts& facts) {
  // Dhcp is a successful result, not an error: run turns it into status 3 instead of 1.
  if (!plan.node) return Dhcp{"the answers declare no node that matches this machine"};
  const auto index = config::matched_declaration(answers, facts);
  const auto address = storage::admin_address(plan);
  if (!address) {
    const auto admin = plan.networks.find("admin");
    // A plan without an admin network counts as not host-private, so an address written for it is
    // still refused below.
    const bool host_private = admin != plan.networks.end() && admin->second.host_private;
    if (index && *index < answers.nodes.size()) {
      const auto& declared = answers.nodes[*index].addresses;
      // An address was written but the plan did not take it up. Falling back to DHCP here would
      // hide the mistake, so it is an error.
      if (const auto written = declared.find("admin"); written != declared.end() && !host_private)
        return fail(
            "the answers give this machine the admin address {}, which is not an address on the "
            "admin network",
            written->second);
    }
    return Dhcp{std::string(NO_STATIC_ADDRESS)};
  }
  if (index) {
    if (auto refusal = admin_nic_refusal(plan.findings, *index)) return Error(std::move(*refusal));
  }
  const auto nic = TRY(admin_nic::admin_link(std::nullopt, plan, facts));
  return StaticAdmin{.ip = address->ip,
                     .prefix_len = address->prefix_len,
                     .gateway = address->gateway,
                     .resolvers = storage::answers_resolvers(answers),
                     .link = TRY(link_of(nic, facts))};
}

Result<NetupDecision> decision(const NetupArgs& args) {
  const auto answers = TRY(media::load_answers(args.answers));
  // This comes before the facts are gathered, because a server UUID may have to be kept in this
  // directory.
  TRY(make_directories(args.state_dir).context("create {}", args.state_dir));
  const auto facts = server::facts_from(args.facts, args.state_dir);
  if (!facts) return Error(facts.error().message());
  const auto reply = server::plan_for(answers, *facts, false, "", {}, std::nullopt);
  if (!reply) return Error(reply.error().message());
  return decide(answers, reply->plan, *facts);
}

Result<> bring_up(const std::shared_ptr<resources::RealHost>& host, const StaticAdmin& admin,
                  Duration sync_limit) {
  const std::vector<std::string> resolvers(admin.resolvers.begin(), admin.resolvers.end());
  TRY(check_resolvers(resolvers));
  std::string link;
  if (const auto* aggregate = std::get_if<Aggregate>(&admin.link)) {
    const resources::AggrResource aggr(aggregate->name, aggregate->lacp, aggregate->ports, host,
                                       host->clock);
    TRY(aggr.make_present().context("bring up {}", aggregate->name));
    // The address waits for the LACP sync; if that fails, no address, route or resolv.conf is
    // attempted.
    TRY(aggr.wait_for_sync(sync_limit, seconds(1)));
    link = aggregate->name;
  } else {
    link = std::get<Link>(admin.link).name;
  }
  const resources::AddrResource address(fmt::format("{}/admin", link),
                                        fmt::format("{}/{}", admin.ip, admin.prefix_len), host);
  TRY(address.make_present().context("bring up {}", address.addrobj));
  // Without a gateway no route is added, and a default route that already exists is left alone.
  if (admin.gateway) {
    const resources::DefaultRouteResource route(*admin.gateway, host);
    TRY(route.make_present().context("bring up {}", *admin.gateway));
  }
  const resources::FileResource file("/etc/resolv.conf", resolv_conf(resolvers), 0644, host);
  TRY(file.make_present().context("bring up {}", file.id()));
  return {};
}

int run(const NetupArgs& args) {
  const auto decided = decision(args);
  if (!decided) {
    cli::eprint_raw(fmt::format("cannot work out which admin network to bring up: {}\n",
                                decided.error().joined()));
    return 1;
  }
  if (const auto* dhcp = std::get_if<Dhcp>(&*decided)) {
    cli::eprint_raw(fmt::format("{}; using DHCP\n", dhcp->reason));
    return 3;
  }
  const auto& admin = std::get<StaticAdmin>(*decided);
  // The lambda gives TRY a function that returns a Result; run itself returns an int, so a failed
  // open_host could not leave it that way.
  const auto up = [&]() -> Result<> {
    const auto host = std::make_shared<resources::RealHost>(TRY(open_host()));
    return bring_up(host, admin, seconds(90));
  }();
  if (!up) {
    cli::eprint_raw(fmt::format("cannot bring up the admin network: {}\n", up.error().joined()));
    return 1;
  }
  cli::print_raw(admin.ip + "\n");
  return 0;
}

}  // namespace corvel::setupd::netup

namespace corvel::setupd {
namespace {

// The outcome travels in process.status, since a Result<> has no room for the third outcome,
// status 3.
Result<> netup_word(Process& process, const netup::NetupArgs& args) {
  process.status = netup::run(args);
  return {};
}

}  // namespace

// constinit has the command built at compile time, so other static objects can refer to it
// whatever the initialisation order.
constinit const args::Command NETUP = args::command<netup_word>(
    "corvel-setupd netup",
    "Bring up the static admin network the answers declare for this machine. Prints its address "
    "and exits 0; exits 3 when the answers give this machine no static admin address (use DHCP); "
    "exits 1 on any failure.");

}  // namespace corvel::setupd
