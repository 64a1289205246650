// Drives the zone engine from the command line, for the tests that run it in the stand-in host:
//
//   zone-engine-probe create            the create payload on standard input; prints the UUID
//   zone-engine-probe get UUID          prints the description's fields, one "name=value" a line
//   zone-engine-probe lookup ALIAS      prints the UUID, or nothing
//   zone-engine-probe start|reboot|delete UUID
//   zone-engine-probe reprovision UUID IMAGE
//   zone-engine-probe set-metadata UUID KEY VALUE
//   zone-engine-probe read-file UUID PATH     the file inside the zone, or "(absent)"
//   zone-engine-probe resource ALIAS SOCKET PATH
//                                      a zone resource from the payload on standard input, applied
//                                      with a readiness probe over the zone's socket, then planned
//                                      again: prints "changes=N" for each resource of that plan
//
// A failure prints the engine's message and exits 1.
#include <cstdio>
#include <iostream>
#include <iterator>

#include "corvel-base/clock.hpp"
#include "corvel-base/log.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/create.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lifecycle/reprovision.hpp"
#include "corveld-quarn/lifecycle/update.hpp"
#include "corveld-quarn/normalize.hpp"
#include "corveld-quarn/payload.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/zone.hpp"
#include "host-resources/setup.hpp"

namespace {

using namespace corvel;
using namespace corvel::quarn;

Result<> described(HostBackend& host, const Uuid& uuid) {
  const auto vm = TRY(get(host, uuid));
  if (!vm) return fail("no zone {}", uuid.to_string());
  fmt::print("state={}\nzone_state={}\nbrand={}\nalias={}\nhostname={}\nimage_uuid={}\nquota={}\n",
             vm->state, vm->zone_state, vm->brand, vm->alias.value_or(""),
             vm->hostname.value_or(""), vm->image_uuid ? vm->image_uuid->to_string() : "",
             vm->quota);
  fmt::print("disks={}\nnics={}\n", vm->disks.size(), vm->nics.size());
  fmt::print("customer_metadata={}\n", record::to_json(record::Value(vm->customer_metadata)));
  return {};
}

Result<> drive(const std::vector<std::string>& args) {
  HostBackend host(TRY(open_host()));
  HostNicTagRegistrar registrar(TRY(open_host()));
  const auto arg = [&](size_t i) -> Result<std::string> {
    if (i >= args.size()) return fail("{}: missing argument {}", args[0], i);
    return args[i];
  };
  const auto uuid_at = [&](size_t i) -> Result<Uuid> { return Uuid::parse(TRY(arg(i))); };
  const std::string& verb = args[0];
  if (verb == "create") {
    const std::string payload(std::istreambuf_iterator<char>(std::cin), {});
    const Time now = system_clock().now();
    auto spec = TRY(normalize(TRY(QuarnCreatePayload::from_json_slice(payload)), now));
    fmt::print("{}\n", TRY(create(host, registrar, spec, now)).to_string());
    return {};
  }
  if (verb == "get") return described(host, TRY(uuid_at(1)));
  if (verb == "lookup") {
    if (const auto found = TRY(lookup_by_alias(host, TRY(arg(1))))) {
      fmt::print("{}\n", found->to_string());
    }
    return {};
  }
  if (verb == "start") return start(host, TRY(uuid_at(1)));
  if (verb == "reboot") return reboot(host, TRY(uuid_at(1)));
  if (verb == "delete") return delete_zone(host, TRY(uuid_at(1)));
  if (verb == "reprovision") return reprovision(host, TRY(uuid_at(1)), TRY(uuid_at(2)));
  if (verb == "set-metadata") {
    JsonMap updates;
    updates.set(TRY(arg(2)), record::Value(TRY(arg(3))));
    return set_customer_metadata(host, TRY(uuid_at(1)), updates);
  }
  if (verb == "read-file") {
    const host_resources::resources::RealHost real(TRY(open_host()));
    const auto text = TRY(real.zone_read_file(TRY(uuid_at(1)), TRY(arg(2))));
    fmt::print("{}", text.value_or("(absent)"));
    return {};
  }
  if (verb == "resource") {
    namespace resources = host_resources::resources;
    const std::string payload(std::istreambuf_iterator<char>(std::cin), {});
    host_resources::setup::Setup setup;
    setup.root.add(resources::zone::ZoneResource(
        TRY(arg(1)), TRY(record::from_json(payload)),
        std::make_shared<resources::RealHost>(TRY(open_host())),
        resources::UnixHttp{.socket = TRY(arg(2)), .path = TRY(arg(3))}));
    TRY(setup.apply(true));
    for (const auto& set : TRY(setup.plan_changes(false))) {
      size_t real = 0;
      for (const auto& change : set.changes) real += change.is_real();
      fmt::print("changes={}\n", real);
    }
    return {};
  }
  return fail("unknown verb {}", verb);
}

}  // namespace

int main(int argc, char** argv) {
  corvel::init_logging("CORVEL_LOG", "warn");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("usage: zone-engine-probe VERB ARGS...\n", stderr);
    return 2;
  }
  if (auto done = drive(args); !done) {
    fmt::print(stderr, "{}\n", done.error().message());
    return 1;
  }
  return 0;
}
