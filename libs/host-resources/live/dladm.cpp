/*
 * Manages virtual NICs and link aggregations by running `dladm`, with the exit status as the
 * answer except where port states are parsed. Both deletions first take the IP interface off the
 * link through `ipadm`.
 */
#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {

// Links through dladm.

Result<bool> RealHost::vnic_exists(std::string_view name) const {
  return run.cmd_ok("dladm", {"show-vnic", std::string(name)});
}

Result<> RealHost::vnic_create(std::string_view name, std::string_view link) const {
  // With `-t` the link is temporary and does not outlast a reboot.
  return run.run_cmd("dladm", {"create-vnic", "-t", "-l", std::string(link), std::string(name)});
}

Result<> RealHost::vnic_delete(std::string_view name) const {
  // An IP interface would keep the link busy, so it goes first. The link may have none, so this
  // result is ignored and the deletion below decides.
  run.exec("ipadm", {"delete-if", std::string(name)}).ignore();
  return run.run_cmd("dladm", {"delete-vnic", std::string(name)});
}

Result<bool> RealHost::aggr_exists(std::string_view name) const {
  return run.cmd_ok("dladm", {"show-aggr", std::string(name)});
}

Result<> RealHost::aggr_create(std::string_view name, std::string_view lacp_mode,
                               const std::vector<std::string>& ports) const {
  return run.run_cmd("dladm", aggr_create_args(name, lacp_mode, ports));
}

Result<> RealHost::aggr_delete(std::string_view name) const {
  run.exec("ipadm", {"delete-if", std::string(name)}).ignore();
  return run.run_cmd("dladm", {"delete-aggr", std::string(name)});
}

Result<PortSync> RealHost::aggr_port_sync(std::string_view name) const {
  // `-p` asks for output meant for parsing, and `-o` fixes the fields and their order, port and
  // then sync, for `parse_port_sync`.
  return parse_port_sync(TRY(run.run_cmd_stdout(
      "dladm", {"show-aggr", "-L", "-p", "-o", "port,sync", std::string(name)})));
}

}  // namespace host_resources::resources
