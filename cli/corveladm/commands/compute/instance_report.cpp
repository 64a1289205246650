/*
 * Gathers what `instance show` prints by running ten independent reads at once over a shared
 * report. Each read in `Fetches` writes its own members of `Gathered`, so the report itself needs
 * no lock; failures go to the two `Problems` lists, which have one. A read that fails leaves its
 * member empty and the others carry on. Once all have finished, `gather` moves the problem lines
 * into the report and hands it over for rendering.
 */
#include "corveladm/commands/compute/instance_report.hpp"

#include <algorithm>
#include <mutex>

#include "corvel-admin-client/compute.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-admin-client/vpc.hpp"
#include "corvel-base/fan_out.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/page_guard.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/compute/migration_watch.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/resolve/tenancy.hpp"

namespace corveladm::instance_show {

CORVEL_RECORD(Host, FIELD(server_uuid), FIELD(hostname), FIELD(last_seen));
CORVEL_RECORD(Runtime, FIELD(observed_at), FIELD(hostname), FIELD(report));
CORVEL_RECORD(Network, FIELD(subnet), FIELD(vpc));
CORVEL_RECORD(Gathered, FIELD(instance), FIELD(image), FIELD(package), FIELD(tenant),
              FIELD(project), FIELD(cn), FIELD(nics), FIELD(networks), FIELD(disks),
              FIELD(ssh_keys), FIELD(runtime), FIELD(migration), FIELD(problems),
              NOT_ON_WIRE(image_labels));

namespace {

// The limit is per call of `fetch_each`, not per report: the networks and the ssh keys are read at
// the same time, each with its own 32.
constexpr size_t MOST_AT_ONCE = 32;

/// The reads that failed, in the order in which they did. Any thread may add to it.
class Problems {
 public:
  /// The value, if there is one. A 404 is no problem: the thing is simply not there.
  template <class T>
  std::optional<T> soft(std::string_view label, Result<T> outcome) {
    // Any failure but a 404 leaves a line: a failed read under the label `image` gives `image: `
    // and the error's message.
    if (!outcome && client::error_status(outcome.error()) != 404)
      note(label, outcome.error().message());
    // Moves the outcome away, so the error has to be read before this.
    return std::move(outcome).ok();
  }

  // Reads running side by side share one list, and an unguarded push_back from two threads would
  // be a data race.
  void note(std::string_view label, std::string_view what) {
    const std::scoped_lock lock(mutex_);
    lines_.push_back(fmt::format("{}: {}", label, what));
  }

  // Takes no lock, so call it only when no read is running any more. The lines are moved out,
  // which makes it good for one call.
  void move_to(std::vector<std::string>& lines) {
    for (auto& line : lines_) lines.push_back(std::move(line));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

/// Reads the records side by side, and gives those that could be read, in the order of the ids.
template <class Read>
auto fetch_each(const std::vector<Uuid>& ids, Problems& problems, std::string_view label,
                Read read) {
  // The record type comes from what `read` returns; the call inside decltype is never made.
  std::vector<typename decltype(read(Uuid{}))::value_type> records;
  for (auto& outcome : fan_out(ids, MOST_AT_ONCE, read)) {
    // A record that could not be read leaves no gap: three ids with one failure give two records,
    // so positions here do not match positions in `ids`.
    if (auto found = problems.soft(label, std::move(outcome))) records.push_back(std::move(*found));
  }
  return records;
}

// Looks up the instance by its id under `vms` in the node's last status. Gives nothing when the
// node has no status or the status has no such entry.
std::optional<Runtime> runtime_on(const admin::CnView& cn, Uuid instance) {
  const auto* entry =
      cn.last_status ? (*cn.last_status)["vms"].find(instance.to_string()) : nullptr;
  if (!entry) return std::nullopt;

  // The time is when the node was last seen, as taken from the CN record, not one found in the
  // entry.
  Runtime runtime{.observed_at = cn.last_seen, .hostname = cn.hostname, .report = *entry};
  // `report` is a copy of the entry, so taking keys out leaves `cn` as it was. An entry that is
  // not an object is kept whole.
  if (auto* members = runtime.report.as_object()) {
    members->take("internal_metadata");
    members->take("owner_uuid");
  }
  return runtime;
}

// The subnets to read, each once, with the primary first. A primary of A and NICs on B, A and B
// give A, B. If the NICs could not be read, the primary alone is left.
std::vector<Uuid> collect_subnet_ids(const Gathered& report) {
  std::vector ids{report.instance.primary_subnet_id};
  if (!report.nics) return ids;

  for (const auto& nic : *report.nics) {
    if (std::ranges::find(ids, nic.subnet_id) == ids.end()) ids.push_back(nic.subnet_id);
  }
  return ids;
}

/// Each fetch fills in members of the report that no other touches, so they may all run at once.
struct Fetches {
  // These are references into the caller's report, so it must stay in place while the reads run,
  // and `report.instance` must not change, since all of them read it through `instance`.
  const Client& client;
  Gathered& report;
  const admin::Instance& instance = report.instance;
  Problems problems{};
  Problems network_problems{};  ///< Listed after the others.

  void image() {
    report.image = problems.soft("image", client.image_view().image(instance.image_id).send());
  }

  void package() {
    if (!instance.billing_id) return;
    report.package =
        problems.soft("package", client.package_view().package_id(*instance.billing_id).send());
  }

  // An error that carries a `CliError` adds no problem line; the tenant is then just absent. Any
  // other error is noted with its whole chain joined.
  void tenant() {
    auto found = resolve::tenant(client, instance.tenant_id);
    if (!found && !found.error().find<CliError>()) problems.note("tenant", found.error().joined());
    report.tenant = std::move(found).ok();
  }

  void project() {
    auto request = client.project_view().tenant_id(instance.tenant_id);
    report.project = problems.soft("project", request.project_id(instance.project_id).send());
  }

  // NICs and disks are read to the last page: a listing cut at the first would show a part as if
  // it were all. A failed page is a problem line, like any other read.
  void nics_and_networks() {
    report.nics = problems.soft("nics", client.instance_nic_list()
                                            .instance_id(instance.id)
                                            .all_items(guarded("instance_nics", {})));

    // Needs `report.nics` from the step above, which is why both reads share one task instead of
    // running side by side.
    report.networks = fetch_each(collect_subnet_ids(report), network_problems, "networks",
                                 [&](Uuid id) { return network(id); });
  }

  // The subnet is essential and the VPC is not: without the subnet the network is dropped, while a
  // failed VPC read keeps the subnet and leaves `vpc` empty.
  Result<Network> network(Uuid id) {
    auto subnet = TRY(client.subnet_view().subnet_id(id).send());
    auto vpc = network_problems.soft("networks", client.vpc_view().vpc(subnet.vpc_id).send());
    return Network{std::move(subnet), std::move(vpc)};
  }

  void disks() {
    report.disks = problems.soft("disks", client.instance_disk_list()
                                              .instance_id(instance.id)
                                              .all_items(guarded("instance_disks", {})));
  }

  // One read of the CN serves two members, `cn` and `runtime`. An instance without a host leaves
  // both empty.
  void host() {
    if (!instance.host_cn_uuid) return;
    auto cn = problems.soft("cn", client.cn_view().cn(*instance.host_cn_uuid).send());
    if (!cn) return;

    report.cn = Host{cn->server_uuid, cn->hostname, cn->last_seen};
    report.runtime = runtime_on(*cn, instance.id);
  }

  void migration() {
    auto all = problems.soft("migration",
                             client.instance_migration_list().instance_id(instance.id).send());
    if (!all) return;

    // Takes the first record that is not terminal, in the order of the listing. If all are
    // terminal, `migration` stays empty.
    const auto current = std::ranges::find_if_not(*all, commands::is_terminal);
    if (current != all->end()) report.migration = std::move(*current);
  }

  void ssh_keys() {
    report.ssh_keys = fetch_each(instance.ssh_key_ids, problems, "ssh keys",
                                 [&](Uuid id) { return client.ssh_key_view().ssh_key(id).send(); });
  }
};

}  // namespace

Result<Gathered> gather(const Client& client, admin::Instance instance) {
  Gathered report{.instance = std::move(instance)};
  Fetches fetch{client, report};
  // Each task must write only members that no other task touches; a new read that shares one
  // belongs inside the existing task, as with the NICs and networks.
  TRY(concurrently({
      [&] { report.image_labels = resolve::all_images_by_id(client); },
      [&] { fetch.image(); },
      [&] { fetch.package(); },
      [&] { fetch.tenant(); },
      [&] { fetch.project(); },
      [&] { fetch.nics_and_networks(); },
      [&] { fetch.disks(); },
      [&] { fetch.host(); },
      [&] { fetch.migration(); },
      [&] { fetch.ssh_keys(); },
  }));

  // The network problems are kept apart and added last, so they follow the others whichever thread
  // failed first.
  fetch.problems.move_to(report.problems);
  fetch.network_problems.move_to(report.problems);
  return report;
}

}  // namespace corveladm::instance_show
