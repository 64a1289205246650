#include "corveladm/setup/pivot_steps.hpp"

#include <ostream>

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/await_operation.hpp"
#include "corveladm/setup/founder_cn.hpp"
#include "corveladm/setup/gz_identity.hpp"

namespace corveladm::setup {
namespace {

Result<> await_operation(const PivotRun& run, const Client& client, const Uuid& operation,
                         std::string_view label) {
  AdminOperationSource source(client);
  return await_pivot_operation(source, operation, label, run.clock, run.out);
}

Result<Client> client_of(const PivotRun& run, const std::string& endpoint) {
  return bearer_client(endpoint, run.bearer);
}

}  // namespace

Result<> pivot_grow(const PivotRun& run, const std::string& endpoint,
                    std::vector<std::string> resolvers, const Ipv4Addr& fdb1) {
  const auto client = TRY(client_of(run, endpoint));
  const auto server = host_server_uuid(run.host);
  if (!server) return fail("read this host's server UUID (sysinfo) for placement");

  AdminCnRegistry registry(client);
  TRY(ensure_founder_cn_approved(registry, *server, run.clock, run.out));

  const admin::FdbGrowRequest request{.alias = std::string(FDB_SUCCESSOR_ALIAS),
                                      .control_ip = fdb1,
                                      .resolvers = std::move(resolvers),
                                      .target_cn_uuid = *server};
  const auto plan =
      TRY(client.fdb_grow_plan().body(request).send().context("resolve the grow plan"));
  TRY(client.fdb_approval_create()
          .body({.operation = admin::FdbTopologyOperation::Grow, .plan_hash = plan.plan_hash})
          .send()
          .context("approve the grow plan"));
  const auto started = TRY(client.fdb_grow().body(request).send().context("start fdb-grow"));
  run.out << fmt::format("  grow started: operation {}\n", started.operation_id);
  return await_operation(run, client, started.operation_id, "grow");
}

Result<> pivot_verify_replacement_fdb(const PivotRun& run, const std::string& endpoint) {
  const auto client = TRY(client_of(run, endpoint));
  const auto status = TRY(
      client.fdb_status_view().send().context("read FDB status before resuming the founder pivot"));
  if (status.available && status.quorum_reachable && status.processes >= 2) return {};
  return fail(
      "cannot resume founder pivot: replacement FDB is not joined and healthy (available={}, "
      "quorum_reachable={}, processes={})",
      status.available, status.quorum_reachable, status.processes);
}

Result<admin::CertBootstrapTokenIssued> mint_successor_bootstrap_token(const PivotRun& run,
                                                                       const std::string& endpoint,
                                                                       const std::string& domain,
                                                                       const Uuid& zone) {
  const auto client = TRY(client_of(run, endpoint));
  return client.certificate_bootstrap_token_create()
      .body(
          {.description = std::string(CORVELD_SUCCESSOR_ALIAS), .zone = domain, .zone_uuid = zone})
      .send()
      .context("mint corvel-corveld1's certificate bootstrap token");
}

Result<> pivot_provision_corveld(const PivotRun& run, const store::InfraZoneSpec& spec,
                                 const std::string& endpoint, const std::string& image_stamp) {
  const auto client = TRY(client_of(run, endpoint));
  const auto server = host_server_uuid(run.host);
  if (!server) return fail("read founder CN server UUID");
  auto wire = TRY(record::from_value<admin::InfraZoneSpec>(record::to_value(spec))
                      .context("convert corveld1 infra-zone spec to client wire type"));

  const auto started = TRY(
      client.infra_zone_provision_create()
          .body({.image_stamp = image_stamp, .spec = std::move(wire), .target_cn_uuid = *server})
          .send()
          .context("start corvel-corveld1 control-plane provisioning"));
  run.out << fmt::format("  provision started: operation {}\n", started.operation_id);
  return await_operation(run, client, started.operation_id, "corveld provision");
}

Result<> pivot_await_store_ready(const PivotRun& run, const std::string& endpoint) {
  const auto client = TRY(client_of(run, endpoint));
  const auto deadline = run.clock.monotonic() + STORE_READY_LIMIT;
  while (true) {
    auto status = client.fdb_status_view().send();
    if (status) return {};
    if (run.clock.monotonic() >= deadline)
      return fail(
          "replacement corveld never served a store-backed read within {}s (its FDB client is "
          "likely misconfigured; the founder corveld is still intact): {}",
          STORE_READY_LIMIT.count(), status.error().joined());
    run.clock.sleep(STORE_READY_PAUSE);
  }
}

Result<> await_pivot_agent_handoff(const PivotRun& run, Duration restarted, Time restarted_at,
                                   const std::string& endpoint, const Uuid& cn) {
  const auto client = TRY(client_of(run, endpoint));
  const auto deadline = restarted + HANDOFF_LIMIT;
  while (true) {
    const auto view = TRY(
        client.cn_view().cn(cn).send().context("read founder CN heartbeat after agent restart"));
    const auto waited = std::chrono::floor<std::chrono::seconds>(run.clock.monotonic() - restarted);
    if (view.last_seen && *view.last_seen > restarted_at && waited >= HANDOFF_FLOOR) {
      run.out << "  replacement corvelagent is heartbeating; old claim polls drained\n";
      return {};
    }
    if (run.clock.monotonic() >= deadline)
      return fail(
          "replacement corvelagent did not finish its handoff within {}s; founder teardown was "
          "not started",
          HANDOFF_LIMIT.count());
    run.clock.sleep(HANDOFF_PAUSE);
  }
}

Result<> pivot_teardown_founder_corveld(const PivotRun& run, const std::string& endpoint,
                                        const Uuid& founder, const Plan& plan,
                                        const corvel::channel::ImageEntry& image) {
  const auto client = TRY(client_of(run, endpoint));
  const auto server = host_server_uuid(run.host);
  if (!server) return fail("read this host's server UUID (sysinfo) for the founder teardown");
  const auto control_ip =
      TRY(Ipv4Addr::parse(plan.corveld_ip).context("parse the founder corveld control IP"));
  const admin::RegisterInfraZone body{.alias = "corvel-corveld",
                                      .control_ip = control_ip,
                                      .host_cn_uuid = server,
                                      .image_stamp = image.stamp,
                                      .image_uuid = image.uuid,
                                      .kind = store::InfraZoneKind::Corveld,
                                      .nic_tag = plan.control_nic_tag,
                                      .provenance = store::InfraZoneProvenance::Genesis};
  // One window for both requests: time spent on the register is the teardown's no more.
  const auto deadline = run.clock.monotonic() + TEARDOWN_RETRY_LIMIT;
  const auto retrying = [&](const Error& error) {
    return client::unanswered(error) && run.clock.monotonic() < deadline;
  };

  while (true) {
    auto registered = client.infra_zone_register().zone_uuid(founder).body(body).send();
    if (registered) break;
    if (!retrying(registered.error()))
      return std::move(registered)
          .context("register the founder corveld ahead of its teardown")
          .error();
    run.out << fmt::format(
        "  {} briefly unavailable (its corvel-certs restart is expected moments after first "
        "boot); retrying\n",
        endpoint);
    run.clock.sleep(TEARDOWN_RETRY_PAUSE);
  }

  while (true) {
    auto started = client.infra_zone_teardown().zone_uuid(founder).send();
    if (started) {
      run.out << fmt::format("  teardown started: operation {}\n", started->operation_id);
      return await_operation(run, client, started->operation_id, "founder corveld teardown");
    }
    if (!retrying(started.error()))
      return std::move(started).context("start the founder corveld teardown operation").error();
    run.out << fmt::format("  {} briefly unavailable; retrying\n", endpoint);
    run.clock.sleep(TEARDOWN_RETRY_PAUSE);
  }
}

Result<> pivot_decommission(const PivotRun& run, const std::string& endpoint,
                            const GenesisZone& fdb) {
  const auto client = TRY(client_of(run, endpoint));
  const admin::FdbDecommissionRequest request{.zone_uuid = fdb.zone};
  const auto plan = TRY(
      client.fdb_decommission_plan().body(request).send().context("resolve the decommission plan"));
  TRY(client.fdb_approval_create()
          .body(
              {.operation = admin::FdbTopologyOperation::Decommission, .plan_hash = plan.plan_hash})
          .send()
          .context("approve the decommission plan"));
  const auto started =
      TRY(client.fdb_decommission().body(request).send().context("start fdb-decommission"));
  run.out << fmt::format("  decommission started: operation {}\n", started.operation_id);
  TRY(await_operation(run, client, started.operation_id, "decommission"));
  run.out << fmt::format("  {} retired and destroyed\n", fdb.alias);

  const auto status =
      TRY(client.fdb_status_view().send().context("read the post-swap cluster status"));
  if (status.available && status.quorum_reachable) return {};
  return fail("post-swap cluster is not healthy (available={}, quorum_reachable={})",
              status.available, status.quorum_reachable);
}

}  // namespace corveladm::setup
