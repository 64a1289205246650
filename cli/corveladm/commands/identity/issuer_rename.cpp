// `identity issuer rename` and the live forms of what the rename talks to.
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/identity/issuer.hpp"
#include "corveladm/identity/issuer_adapters.hpp"
#include "corveladm/session/duzazadov.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-quarn/backend/host.hpp"

namespace corveladm {
namespace {

// Goes through the system resolver, so it tests what other programs on this host would get. One
// matching IPv4 answer among several is enough. Addresses are compared as text, which needs
// `to_string` to give the same dotted form as `inet_ntop`. A failed lookup counts as "not yet", so
// the caller can keep polling.
bool resolves_to(const std::string& name, Ipv4Addr address) {
  addrinfo hints{};
  // Asking for IPv4 answers only is what makes the cast to `sockaddr_in` below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  bool match = false;
  for (auto* entry = found; entry; entry = entry->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) && text == address.to_string())
      match = true;
  }
  ::freeaddrinfo(found);
  return match;
}

}  // namespace

// The lambda runs on `child_`'s thread and works on `stop_`, `lock_` and `ended_` through `this`,
// so those have to be constructed before `child_`, and the object must not move while the thread
// lives.
GzMdnsPublication::GzMdnsPublication(std::vector<std::string> argv)
    : child_([this, argv = std::move(argv)] {
        const auto ran = corvel::cn_platform::run_tool({.argv = argv,
                                                        .out = corvel::Sink::Discard,
                                                        .err = corvel::Sink::Discard,
                                                        .timeout = LONGEST,
                                                        .cancel = stop_});
        const std::lock_guard held(lock_);
        if (!ran) {
          ended_ = ran.error();
        } else {
          // Even an exit with status 0 is stored as an error: the name is published only while
          // dns-sd keeps running, so its end is the end of the publication whatever the reason.
          ended_ = corvel::Error(fmt::format("dns-sd stopped ({})", ran->status.to_string()));
        }
      }) {}

GzMdnsPublication::~GzMdnsPublication() {
  // Cancel comes before join. The other way round, join would block until dns-sd stopped by itself
  // or `LONGEST` ran out.
  stop_.cancel();
  child_.join();
}

std::optional<corvel::Error> GzMdnsPublication::ended() const {
  // `ended_` is written on `child_`'s thread, so reading it without the lock would be a race. An
  // empty result means the tool is still running.
  const std::lock_guard held(lock_);
  return ended_;
}

Result<std::unique_ptr<Publication>> GzMdnsPublisher::publish(std::string_view name,
                                                              Ipv4Addr address) {
  // `-P` registers a service on behalf of another host. Its last two arguments are that host's
  // name and address, and they are what makes the name resolve; the service type and port are
  // there because the registration needs them.
  std::vector<std::string> argv = {
      "/usr/bin/dns-sd", "-P",   "corveladm-rename", "_http._tcp",
      "local",           "8090", std::string(name),  address.to_string()};
  auto publication = std::make_unique<GzMdnsPublication>(std::move(argv));
  // A steady clock keeps the limit at 15 seconds even if the wall clock is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  const std::string host(name);
  // The order of the checks matters. A name that resolves wins even if the deadline has just
  // passed, and a tool that died is reported with its own error at once instead of as a timeout.
  // Both failing returns destroy `publication`, which stops dns-sd, so no half-made publication is
  // left behind.
  while (!resolves_to(host, address)) {
    if (auto ended = publication->ended())
      return std::move(*ended).context(fmt::format("publish {} with dns-sd", name));
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(
          "published {} as {} with dns-sd, but it did not resolve within 15 seconds; nothing "
          "has been changed",
          name, address.to_string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The caller now owns the publication: the name stays published until this pointer is destroyed.
  return std::unique_ptr<Publication>(std::move(publication));
}

namespace {

// Builds the live adapters and hands them to `run_rename`, which does the work through them. The
// realm check and the zone lookup come first, so a rename that could not be carried into the
// zone's metadata is refused before `run_rename` starts. The adapters are locals passed by
// reference and last just for that call.
Result<Renamed> rename_issuer(std::optional<uint32_t> grace, HostGate gate, quarn::ZoneHost& host,
                              const std::string& base_url, const Secret& token,
                              std::string_view issuer_url, Uuid realm,
                              std::optional<std::string_view> console_url) {
  if (realm != system_realm_id())
    return fail(
        "only the System realm's issuer can be renamed here: the corveld zone's metadata names "
        "one realm, and {} is not it",
        realm.to_string());
  auto zone = TRY(corveld_zone(host,
                               "the rename has to rewrite the zone's metadata, and a store renamed "
                               "without it leaves duzazadov unable to boot"));
  DuzazadovAdmin admin(TRY(Duzazadov::at(base_url, token)).client);
  HttpNameServed served(tls::build_bounded_client(corvel::client::fetch_limits()));
  GzMdnsPublisher publisher(gate);
  return run_rename(
      admin, served, zone, publisher,
      {.issuer = issuer_url, .realm = realm, .grace = grace, .console_url = console_url});
}

}  // namespace

namespace commands {
namespace {

struct Rename {
  std::string issuer_url;
  std::optional<uint32_t> grace;
  bool no_grace = false;
  std::optional<std::string> console_url;

  void declare(Args& a) {
    a.add(issuer_url, "<ISSUER_URL>", "The new issuer base: scheme and host, no /realms/ part");
    a.add(grace, "--grace <SECS>",
          "How long the retired issuer stays accepted on tokens in flight. Default: the realm's "
          "refresh-token lifetime");
    a.add(no_grace, "--no-grace", "Retire the old issuer at once");
    a.add(console_url, "--console-url <URL>", "The console's new public URL");
  }
};

Result<> issuer_rename(Context& ctx, const Rename& args) {
  const auto duzazadov = TRY(Duzazadov::connect(ctx.connection, "renaming an issuer"));
  const HostGate gate = TRY(open_host());
  quarn::HostBackend host(gate);
  // `--no-grace` becomes a grace of 0 and wins over a `--grace` given with it. With neither flag
  // the value stays empty, which is not the same as 0: it asks for the realm's default. So
  // `--grace 600` gives 600, and `--grace 600 --no-grace` gives 0.
  const auto grace = args.no_grace ? std::optional<uint32_t>(0) : args.grace;
  // A view into `args`, not a copy. It holds because `args` outlives the call below.
  const auto console =
      args.console_url ? std::optional<std::string_view>(*args.console_url) : std::nullopt;
  print_followups(TRY(rename_issuer(grace, gate, host, duzazadov.base_url, duzazadov.token,
                                    args.issuer_url, system_realm_id(), console)));
  return {};
}

constexpr Command COMMANDS[] = {
    command<issuer_rename>("rename", "Move the System realm to a new issuer name")
        .details("Users, clients, grants and signing keys stay; the old name stays accepted on "
                 "tokens in flight for a grace window. Run this in the headnode's global zone: it "
                 "proves the new name is served, renames the store, rewrites the corveld zone's "
                 "metadata and restarts that zone, and renames the store back if the zone cannot "
                 "be told."),
};

}  // namespace

constinit const Command IDENTITY_ISSUER =
    group("issuer", "The System realm's issuer name", COMMANDS);

}  // namespace commands
}  // namespace corveladm
