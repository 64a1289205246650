// The control plane may hold back its reply to a migrate request until the migration is over. So
// --watch sends the request from a thread of its own, and looks for the new record meanwhile.
#include <future>
#include <set>
#include <thread>

#include "corvel-admin-client/compute.hpp"
#include "corvel-base/fan_out.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-http/cancel.hpp"
#include "corveladm/commands/compute/instance.hpp"
#include "corveladm/commands/compute/migration_watch.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

struct Migrate {
  InstanceArgs instance;
  std::optional<Ref> target_cn;
  bool cold = false;
  bool watch = false;

  void declare(Args& a) {
    a.flatten(instance);
    a.add(target_cn, "--target-cn <CN>",
          "Force a specific target CN (still subject to the migration placement filters)");
    a.add(cold, "--cold",
          "Cold migration: stop the guest for the cutover instead of the bhyve live RAM stream");
    a.add(watch, "--watch",
          "Follow phase / progress lines until the migration is terminal. Exits zero on "
          "successful; nonzero otherwise");
  }
};

/// Gives the id of the new migration.
Result<Uuid> begin(const admin::ops::InstanceMigrate& request) {
  return TRY(request.send().context("/v1/instances/{id}/migrate begin")).migration_id;
}

/// A migrate request in flight. Dropping it stops the wait for the reply, not the migration.
class PendingRequest {
 public:
  explicit PendingRequest(const admin::ops::InstanceMigrate& request)
      : thread_([this, request](std::stop_token stop) {
          const http::CancelScope cancel(stop);
          promise_.set_value(run(request));
        }) {}

  /// The outcome, if it has come or comes within `patience`.
  const Result<Uuid>* outcome(Duration patience = {}) const {
    return outcome_.wait_for(patience) == std::future_status::ready ? &outcome_.get() : nullptr;
  }

 private:
  static Result<Uuid> run(const admin::ops::InstanceMigrate& request) {
    auto outcome = fan_out(std::array{request}, 1, begin).front();
    if (!outcome && outcome.error().cause<TaskFailed>())
      return fail("migrate request task panicked: {}", outcome.error());
    return outcome;
  }

  std::promise<Result<Uuid>> promise_;
  std::shared_future<Result<Uuid>> outcome_ = promise_.get_future();
  std::jthread thread_;
};

/// A time-out or a broken connection, which does not tell whether the migration has begun.
bool is_lost_reply(const Error& error) {
  using Kind = client::ApiCallError::Kind;
  const auto* failure = error.find<client::ApiCallError>();
  return failure && (failure->kind == Kind::Transport || failure->kind == Kind::BodyRead);
}

Result<std::vector<admin::MigrationRecord>> migrations_of(const Client& client, Uuid instance) {
  return client.instance_migration_list().instance_id(instance).send().context(
      "list instance migrations");
}

/// The new migration's id, from the reply or from the instance's records, whichever has it first.
Result<Uuid> discover(const Client& client, Uuid instance, const std::set<Uuid>& earlier,
                      const PendingRequest& request) {
  for (auto* outcome = request.outcome();; outcome = request.outcome(MIGRATION_POLL_INTERVAL)) {
    if (outcome && (*outcome || !is_lost_reply(outcome->error()))) return *outcome;

    auto listed = migrations_of(client, instance);
    if (listed) {
      for (const auto& migration : *listed) {
        if (!earlier.contains(migration.id)) return migration.id;
      }
    }
    if (outcome) return *outcome;
    if (!listed) return listed.error();
  }
}

/// Waits one interval between two polls. A refusal of the request cuts it short and is passed on.
Result<> pause(Clock& clock, const PendingRequest& request) {
  const auto start = clock.monotonic();
  const auto* outcome = request.outcome(MIGRATION_POLL_INTERVAL);
  if (outcome && !*outcome && !is_lost_reply(outcome->error())) return outcome->error();

  clock.sleep(std::max(Duration{}, MIGRATION_POLL_INTERVAL - (clock.monotonic() - start)));
  return {};
}

Result<> migrate_and_watch(Context& ctx, const Client& client, Uuid instance,
                           const admin::ops::InstanceMigrate& request) {
  std::set<Uuid> earlier;
  for (const auto& migration : TRY(migrations_of(client, instance))) earlier.insert(migration.id);

  const PendingRequest pending(request);
  auto id = TRY(discover(client, instance, earlier, pending));
  println("migration {} started; watching", id);

  auto migration =
      TRY(watch_until_terminal(client, id, ctx.clock, [&] { return pause(ctx.clock, pending); }));
  if (!TRY(emit(ctx.output, migration))) println("migration {} {}", migration.id, migration.state);
  return migration_exit(migration);
}

Result<> instance_migrate_v1(Context& ctx, const Migrate& args) {
  TRY(ctx.output.format());
  if (!args.watch) TRY(check_fields(ctx.output, views::migration_show({.error = ""})));

  auto client = TRY(ctx.client());
  auto target = TRY(resolve::cn.id_if(client, args.target_cn));
  auto instance = TRY(args.instance.resolved(client)).id;
  auto request = client.instance_migrate().instance_id(instance).body(
      {.cold = args.cold, .target_server_uuid = target});
  if (args.watch) return migrate_and_watch(ctx, client, instance, request);

  auto migration = TRY(read_migration(client, TRY(begin(request))));
  TRY(show_result(ctx.output, migration, views::migration_show(migration)));
  return is_terminal(migration) ? migration_exit(migration) : Result<>{};
}

}  // namespace

constinit const Command INSTANCE_MIGRATE = command<instance_migrate_v1>(
    "migrate",
    "Migrate an instance to another CN (operator-only). bhyve instances migrate live by default; "
    "every other brand is forced cold by the server. An instance whose disks are all DorvaBlock "
    "volumes migrates live to a node that holds a member of every disk; no disk is copied, and the "
    "guest pauses for about a second while each volume's coordinator moves");

}  // namespace corveladm::commands
