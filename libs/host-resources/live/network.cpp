// Addresses, default routes and NIC tags on the live host, through ipadm, netstat, route and
// zelnar.
#include <algorithm>

#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {

Result<bool> RealHost::addr_exists(std::string_view addrobj) const {
  return run.cmd_ok("ipadm", {"show-addr", std::string(addrobj)});
}

Result<> RealHost::addr_create(std::string_view addrobj, std::string_view cidr) const {
  // With -t the address is temporary: it does not survive a reboot and has to be created again
  // afterwards.
  return run.run_cmd("ipadm", {"create-addr", "-t", "-T", "static", "-a", std::string(cidr),
                               std::string(addrobj)});
}

Result<> RealHost::addr_delete(std::string_view addrobj) const {
  return run.run_cmd("ipadm", {"delete-addr", std::string(addrobj)});
}

Result<bool> RealHost::default_route_exists(std::string_view gateway) const {
  // The -n keeps gateways numeric, which the text comparison below depends on, and -f inet limits
  // the listing to IPv4.
  const auto listing = TRY(run.run_cmd_stdout("netstat", {"-rn", "-f", "inet"}));
  const auto gateways = default_gateways(listing);
  return std::ranges::find(gateways, gateway) != gateways.end();
}

Result<> RealHost::default_route_add(std::string_view gateway) const {
  // Here -n stops route from looking up names for the addresses it prints, so the command does not
  // wait on a name service.
  return run.run_cmd("route", {"-n", "add", "default", std::string(gateway)});
}

Result<> RealHost::default_route_delete(std::string_view gateway) const {
  return run.run_cmd("route", {"-n", "delete", "default", std::string(gateway)});
}

// Asks with the same -l that nictag_add passes, whereas any_nictag_exists asks without it. Keep
// the flags of this test and of nictag_add in step.
Result<bool> RealHost::nictag_exists(std::string_view tag) const {
  return run.cmd_ok("zelnar", {"exists", "-l", std::string(tag)});
}

Result<bool> RealHost::any_nictag_exists(std::string_view tag) const {
  return run.cmd_ok("zelnar", {"exists", std::string(tag)});
}

Result<> RealHost::nictag_add(std::string_view tag) const {
  return run.run_cmd("zelnar", {"add", "-l", std::string(tag)});
}

Result<> RealHost::nictag_add_phys(std::string_view tag, std::string_view nic,
                                   std::optional<uint32_t> mtu) const {
  // The argument list, including what a missing mtu means for it, is built by
  // nictag_add_phys_args, so change the command line there.
  return run.run_cmd("zelnar", nictag_add_phys_args(tag, nic, mtu));
}

Result<> RealHost::nictag_delete(std::string_view tag) const {
  return run.run_cmd("zelnar", {"delete", "-f", std::string(tag)});
}

}  // namespace host_resources::resources
