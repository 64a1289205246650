// The report of `instance show`: all that the control plane knows about one instance. It is read
// side by side, and what cannot be read is left out and listed under `problems`.
#pragma once

#include <map>

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-admin-client/types/images.hpp"
#include "corvel-admin-client/types/tenancy.hpp"
#include "corvel-admin-client/types/vpc.hpp"
#include "corvel-cli-core/output.hpp"
#include "corveladm/names.hpp"

namespace corveladm::instance_show {

struct Host {
  Uuid server_uuid;
  std::string hostname;
  std::optional<Time> last_seen;
  CORVEL_DESCRIBED;
};

/// What the host last said about the instance.
struct Runtime {
  std::optional<Time> observed_at;
  std::string hostname;
  record::Value report;
  CORVEL_DESCRIBED;
};

struct Network {
  admin::Subnet subnet;
  std::optional<admin::Vpc> vpc;
  CORVEL_DESCRIBED;
};

struct Gathered {
  admin::Instance instance;
  std::optional<admin::Image> image;
  std::optional<admin::Package> package;
  std::optional<admin::Tenant> tenant;
  std::optional<admin::Project> project;
  std::optional<Host> cn;
  std::optional<std::vector<admin::Nic>> nics;
  std::vector<Network> networks;  ///< The primary subnet first.
  std::optional<std::vector<admin::DiskView>> disks;
  std::vector<admin::SshKey> ssh_keys;
  std::optional<Runtime> runtime;
  std::optional<admin::MigrationRecord> migration;  ///< The one in progress.
  std::vector<std::string> problems;

  std::map<Uuid, std::string> image_labels;  ///< For the text view alone.
  CORVEL_DESCRIBED;
};

/// No failed request makes this fail.
Result<Gathered> gather(const Client& client, admin::Instance instance);

/// The sectioned text, scrubbed. With `--output`, only the chosen lines of its first block.
Result<std::string> render(const Gathered& report, const OutputArgs& output);

}  // namespace corveladm::instance_show
