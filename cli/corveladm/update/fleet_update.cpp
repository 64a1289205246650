/*
 * Plans a whole-fleet update and carries it out in one object whose steps fill its members in
 * turn. The channel manifest gives the targets, the fleet read gives the nodes and what they need,
 * and the printed plan, the compatibility check and the question come before any change. A failed
 * step ends the run, is printed as a warning, or is collected so that the later steps and the
 * verify table still happen. When the program swaps itself first, the process goes on as the new
 * program, which enters here again and plans from the state it finds.
 */
#include "corveladm/update/fleet_update.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-cli-core/table.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/channel_refresh.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/release/this_build.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/update/action.hpp"
#include "corveladm/update/fleet_refresh.hpp"
#include "corveladm/update/handoff.hpp"
#include "corveladm/update/mirror_wait.hpp"
#include "corveladm/update/snapshot.hpp"
#include "corveladm/update/zone_plan.hpp"
#include "corveladm/views/release.hpp"
#include "host-resources/http.hpp"

namespace corveladm::fleet_update {
namespace {

using update::Images;
using update::LocalControlPlane;
using update::PLATFORM_IMAGE;

constexpr Duration MIRROR_REQUEST_TIMEOUT = 10s;

/// This host's control-plane zone as the plan found it.
struct ControlPlaneZone {
  std::string name;
  Uuid uuid;
  bool current = false;
};

// Nothing when the manifest has no entry of that name, which leaves the target unknown.
std::optional<std::string> stamp_of(const std::map<std::string, channel::AgentEntry>& agents,
                                    std::string_view name) {
  const auto entry = agents.find(std::string(name));
  if (entry == agents.end()) return std::nullopt;
  return entry->second.stamp;
}

/// The texts sorted byte by byte, each once, joined; "-" for none.
std::string distinct(std::vector<std::string> texts) {
  if (texts.empty()) return "-";
  // `unique` drops only neighbours, so the sort has to come first: b, a, b becomes "a, b".
  std::ranges::sort(texts);
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return join(texts, ", ");
}

Result<> print_table(Result<std::string> rendered) {
  print_raw(TRY(std::move(rendered)));
  return {};
}

/// A GET of a mirror's channel copy, given 10 seconds (or a shorter `--timeout`) and the size of
/// a channel document.
Fetch mirror_fetch() {
  // The returned function shares ownership of the client, so it stays valid after this call and
  // uses the same client for every request.
  auto client = std::make_shared<http::Client>(
      tls::build_bounded_client(client::fetch_limits(MIRROR_REQUEST_TIMEOUT), {}));
  return [client](const std::string& url) -> Result<std::string> {
    return http::fetch_document(*client, url, host_resources::http::LARGEST_DOCUMENT);
  };
}

/// One run, from the channel read to the verify table. The members are filled in the order of
/// the steps, and each section reads only what the ones before it have settled.
class FleetRun {
 public:
  FleetRun(const Opts& opts, Clock& clock) : opts_(opts), clock_(clock) {}

  Result<> run() {
    // Only the presence of the variable counts, not its value. It marks a process that an earlier
    // swap started.
    reexec_ = std::getenv(REEXEC_ENV) != nullptr;
    const auto session =
        TRY(Session::resolve(opts_.connection).context("resolve the corveladm session"));
    const auto client = TRY(session.client());
    // The channel comes before the fleet, because what each node needs is decided against the
    // targets that the manifest names.
    TRY(read_channel(client));
    TRY(read_fleet(client));
    TRY(plan());
    // Comes after the plan is printed, so the operator sees the table even when the run is refused
    // here.
    TRY(enforce(report_, opts_.force));
    // Ends before the preflight, so a fleet with nothing to do does not fail for want of a mirror.
    if (!needs_cli_ && !needs_control_plane_ && !needs_registration_ && !needs_agents_ &&
        !needs_runtime_) {
      println("nothing to update");
      return {};
    }
    // Also runs for `--check` and `--dry-run`, so both report a gate that the real run would not
    // pass.
    mirror_ = TRY(preflight(fleet_, channel_url_, upstream_, needs_control_plane_, node_steps()));
    if (opts_.check || opts_.dry_run) return {};
    // The prompt is the last operand, so it appears only when neither `--yes` nor an earlier
    // confirmation in the old program has settled the question.
    if (!opts_.yes && !reexec_ && !TRY(prompt_key_confirmation("Proceed?"))) {
      println("aborted; nothing was changed.");
      return {};
    }

    // Does not return after a successful swap. The lines below run in this process only when no
    // swap was needed or the swap left this program in place.
    if (needs_cli_) TRY(swap_program());
    // The nodes fetch from the mirrors, so the channel has to reach those before `refresh_nodes`
    // runs.
    if (needs_control_plane_ || node_steps()) TRY(refresh_channel(client));
    if (needs_control_plane_) TRY(reprovision_control_plane());
    if (needs_registration_) register_image();

    // The control plane may have been reprovisioned since the first session, so the steps from
    // here on use a new one.
    const auto again =
        TRY(Session::resolve(opts_.connection).context("reconnect to the control plane"));
    const auto reconnected = TRY(again.client().context("reconnect to the control plane"));
    refresh_nodes();
    // Placed after the control plane's step, since the first attempt was put off until that had
    // moved.
    if (deferred_) TRY(swap_program_last());
    TRY(verify(reconnected));

    // Tested after `verify`, which can still add failures of its own.
    if (failures_.empty()) return {};
    return several_lines("update incomplete:\n  {}", join(failures_, "\n  "));
  }

 private:
  bool node_steps() const { return needs_agents_ || needs_runtime_; }

  Result<> read_channel(const Client& client) {
    upstream_ = TRY(release::cluster_upstream_url(client));
    channel_url_ = TRY(
        release::resolve_channel_url(opts_.channel_url, opts_.channel, upstream_, std::nullopt));
    auto fetch_url = channel_url_;
    // Only the address of this read changes. `channel_url_` stays the channel itself, from which
    // the name, the declarations and the gates are derived.
    if (opts_.revision) {
      TRY(channel::validate_revision(*opts_.revision));
      fetch_url = channel::revision_channel_url(channel_url_, *opts_.revision);
    }
    manifest_ = TRY(release::fetch_and_verify_channel(fetch_url));

    revision_ = manifest_.revision;
    // Both program swaps fetch from here, so they get the revision that was planned even if the
    // channel moves on meanwhile. A manifest without a revision leaves only the address it was
    // read from.
    pinned_url_ = revision_ ? channel::revision_channel_url(channel_url_, *revision_) : fetch_url;
    println("channel {}, revision {}", channel::channel_name(channel_url_),
            revision_.value_or("(unsealed)"));

    // `images_` holds the platform image or nothing, and the control-plane step refuses to go on
    // when it is empty.
    if (const auto image = manifest_.images.find(std::string(PLATFORM_IMAGE));
        image != manifest_.images.end()) {
      images_.emplace(image->first, image->second);
    }
    target_agent_ = stamp_of(manifest_.agents, "corvelagent");
    target_runtime_ = stamp_of(manifest_.agents, "sandbox-runtime");
    // Without an entry for the target this program was built for, `target_cli_` stays empty and no
    // swap is planned.
    if (const auto cli = manifest_.corveladm.find(std::string(CURRENT_TARGET));
        cli != manifest_.corveladm.end()) {
      target_cli_ = cli->second.stamp;
    }
    return {};
  }

  Result<> read_fleet(const Client& client) {
    fleet_ = TRY(FleetState::read(client));
    // One reading of the clock serves both the dispositions and the ages in the plan table, so the
    // two agree.
    planned_at_ = clock_.now();
    dispositions_ =
        TRY(dispositions(fleet_.nodes, opts_.cns, opts_.holds, target_agent_, planned_at_));
    if (opts_.scope.control_plane) TRY(find_control_plane());
    decide_needs();
    // Goes last, since it takes `needs_agents_` and `needs_control_plane_` as settled.
    check_compatibility();
    return {};
  }

  // Settles whether this host's zone has to move, or only its registration has to change. The
  // lookup goes through the local host, so a control plane on another node ends the run with an
  // error.
  Result<> find_control_plane() {
    if (images_.empty()) return fail("the channel revision carries no corvel-platform image");
    const auto host = std::make_shared<const update::RealHost>(TRY(open_host()), clock_);
    const auto found = TRY(LocalControlPlane::find(images_, host));
    if (!found) {
      return fail(
          "no control-plane zone on this host; run `corveladm update` on the node that hosts it");
    }
    // Must be set before `resumed_reprovision`, `recorded_stamp` and the snapshot lookup below,
    // which depend on the zone's uuid.
    control_plane_ = ControlPlaneZone{found->zone, found->uuid, found->is_current()};
    needs_control_plane_ = !found->is_current();
    if (needs_control_plane_) {
      // The snapshot is looked up only when nothing is resumed, since a resumed reprovision takes
      // none. Both answers feed the plan table.
      resumed_ = TRY(resumed_reprovision(*host));
      snapshot_taken_ =
          !resumed_ &&
          TRY(host->dataset_exists(fmt::format("zones/{}@{}", found->uuid, snapshot_tag())));
    }
    // A zone that an earlier run moved, but whose registration it never changed, is registered
    // now; every reprovision registers it anyway.
    needs_registration_ = !needs_control_plane_ && recorded_stamp() != target_image_stamp();
    return {};
  }

  void decide_needs() {
    // A program started by a swap never plans another, even if its stamp still differs from the
    // target, so swaps cannot loop.
    needs_cli_ = opts_.scope.cli && !reexec_ && target_cli_ && *target_cli_ != build_stamp();
    needs_agents_ = opts_.scope.agents &&
                    std::ranges::find(dispositions_, Disposition::Update) != dispositions_.end();
    // Kept apart from the dispositions, so the runtime can be refreshed on other nodes than the
    // agents.
    runtime_needs_ =
        runtime_needs(fleet_.nodes, dispositions_, opts_.scope.agents, target_runtime_);
    needs_runtime_ = std::ranges::find(runtime_needs_, true) != runtime_needs_.end();
  }

  /// What the agents and the control plane left behind by the plan share of the fleet API.
  void check_compatibility() {
    const auto declarations = release::declarations_at(channel_url_, running_builds());
    // Nothing when the control plane tells no build, or when no declaration matches the build it
    // tells. The check then works without knowing what is served now.
    const auto served = [&]() -> compat::Versions {
      if (!fleet_.control_plane_build) return std::nullopt;
      const auto manifest = declarations.find(*fleet_.control_plane_build);
      if (manifest == declarations.end()) return std::nullopt;
      return serves(manifest->second);
    }();
    const auto agents = node_agents(fleet_.nodes, dispositions_, declarations, needs_agents_);
    // Takes both the control plane that runs now and the one the manifest would bring, with a flag
    // that says whether the change happens in this run.
    report_ = compat::check({.nodes = agents,
                             .control_plane = served,
                             .new_control_plane = serves(manifest_),
                             .target_agent = speaks(manifest_),
                             .replaces_control_plane = needs_control_plane_});
  }

  /// The builds whose fleet API the signed revisions must tell: the control plane's, and those of
  /// the agents that do not say it themselves.
  std::vector<std::string> running_builds() const {
    std::vector<std::string> builds;
    if (fleet_.control_plane_build) builds.push_back(*fleet_.control_plane_build);
    for (const auto& node : fleet_.nodes) {
      // An agent that states its own fleet API needs no lookup. With a control plane on A, two
      // silent agents on B and one on C that states its API, the result is A, B.
      if (node.agent_stamp && !node.fleet_api) builds.push_back(*node.agent_stamp);
    }
    std::ranges::sort(builds);
    builds.erase(std::unique(builds.begin(), builds.end()), builds.end());
    return builds;
  }

  // The same revision gives the same tag in a later run, which is how that run finds the snapshot
  // of an earlier one: revision r1 gives "update-r1". Without a revision the image stamp takes its
  // place.
  std::string snapshot_tag() const {
    if (revision_) return fmt::format("update-{}", *revision_);
    if (const auto image = images_.find(std::string(PLATFORM_IMAGE)); image != images_.end()) {
      return fmt::format("update-{}", image->second.stamp);
    }
    return "update-unsealed";
  }

  /// The image stamp that the control plane's record of this host's zone names.
  std::optional<std::string> recorded_stamp() const {
    // Matched by uuid, so `control_plane_` must be set. A zone missing from the records gives
    // nothing, which differs from the target stamp and so leads to a registration.
    const auto listed =
        std::ranges::find(fleet_.control_plane_zones, control_plane_->uuid, &admin::InfraZone::id);
    if (listed == fleet_.control_plane_zones.end()) return std::nullopt;
    return listed->image_stamp;
  }

  std::optional<std::string> target_image_stamp() const {
    const auto image = images_.find(std::string(PLATFORM_IMAGE));
    if (image == images_.end()) return std::nullopt;
    return image->second.stamp;
  }

  /// The nodes whose flag is set, in node order.
  std::vector<const Node*> nodes_where(const std::vector<bool>& flags) const {
    // The pointers lead into `fleet_.nodes`, which is not replaced after `read_fleet`; the state
    // read after the run goes into a separate object. `flags` needs an entry for each node.
    std::vector<const Node*> chosen;
    for (size_t i = 0; i < fleet_.nodes.size(); ++i) {
      if (flags[i]) chosen.push_back(&fleet_.nodes[i]);
    }
    return chosen;
  }

  std::vector<bool> updating() const {
    // Held, Update, Update becomes false, true, true, in the index order that `nodes_where`
    // expects.
    std::vector<bool> flags;
    for (const auto disposition : dispositions_)
      flags.push_back(disposition == Disposition::Update);
    return flags;
  }

  Result<> plan() {
    // Only worded into the impact column here. The run is stopped for it later, in the preflight,
    // after the table is out.
    const bool no_mirror = !release::mirror_url(fleet_);
    const auto count = fleet_.nodes.size();
    std::vector<release::PlanRow> rows;
    if (opts_.scope.cli) {
      rows.push_back({"corveladm", "this host", std::string(build_stamp()), or_dash(target_cli_),
                      needs_cli_ ? "binary swap; the new binary runs the rest when corveld serves "
                                   "its API, else it is swapped last"
                                 : "none"});
    }
    if (control_plane_) {
      // The zone's record comes first. The build that the control plane reports stands in when the
      // record gives no stamp.
      auto now = recorded_stamp();
      if (!now) now = fleet_.control_plane_build;
      std::string impact = "none";
      if (needs_control_plane_) {
        // A resumed reprovision announces what it finishes instead of a snapshot, because it takes
        // none.
        if (resumed_) {
          impact = fmt::format("API unavailable for about a minute; {}", *resumed_);
        } else {
          impact = fmt::format("API unavailable for about a minute; snapshot zones/{}@{}{}",
                               control_plane_->uuid, snapshot_tag(),
                               snapshot_taken_ ? " (taken by an earlier run)" : "");
        }
      } else if (needs_registration_) {
        impact = fmt::format("the zone runs the target; its registration is updated to it");
      }
      rows.push_back({"control plane", control_plane_->name, or_dash(now),
                      or_dash(target_image_stamp()), impact});
    }
    if (opts_.scope.agents) {
      // With five nodes, two of them to update and both on stamp s1, the row reads "2 of 5 nodes"
      // and "s1".
      const auto updated = nodes_where(updating());
      std::vector<std::string> stamps;
      for (const auto* node : updated) stamps.push_back(node->agent_stamp.value_or("unknown"));
      rows.push_back({"agents", fmt::format("{} of {} nodes", updated.size(), count),
                      distinct(std::move(stamps)), or_dash(target_agent_),
                      mirror_step_impact(needs_agents_, no_mirror, "agent restart on each node")});
      // A manifest without a sandbox runtime gives no row, as there is no target to show.
      if (target_runtime_) {
        const auto flagged = nodes_where(runtime_needs_);
        std::vector<std::string> releases;
        for (const auto* node : flagged) releases.push_back(node->sandbox_release.value_or("none"));
        rows.push_back(
            {"sandbox runtime", fmt::format("{} of {} nodes", flagged.size(), count),
             distinct(std::move(releases)), *target_runtime_,
             mirror_step_impact(needs_runtime_, no_mirror,
                                "bundle swap; refused on a node with running sandboxes")});
      }
      // Only nodes left out because they are held or unreachable get a row of their own; the
      // others are covered by the counts above. An unreachable node that has no last-seen time
      // reads "left as it is".
      for (size_t i = 0; i < count; ++i) {
        const auto disposition = dispositions_[i];
        if (disposition != Disposition::Held && disposition != Disposition::Unreachable) continue;
        const auto& node = fleet_.nodes[i];
        const bool unreachable = disposition == Disposition::Unreachable;
        rows.push_back({unreachable ? "unreachable" : "held", node.hostname,
                        or_dash(node.agent_stamp), "-",
                        unreachable && node.last_seen
                            ? fmt::format("last seen {} ago", age(*node.last_seen, planned_at_))
                            : "left as it is"});
      }
    }
    TRY(print_table(render_table(views::PLAN, rows)));
    for (const auto& warning : report_.warnings) println("warning: {}", warning);
    return {};
  }

  // Opened anew for each swap attempt, because the control plane may have been reprovisioned
  // between the two.
  Result<Connected> connect_anonymously() const {
    return TRY(Session::anonymous(opts_.connection)).into_connected();
  }

  Result<> swap_program() {
    println("== corveladm");
    const auto program = TRY(running_program().context("locate the running corveladm"));
    const auto connected = TRY(connect_anonymously());
    // This guard lets the swap be put off instead of refused. `deferred_` carries that answer to
    // the end of the run.
    const auto outcome =
        TRY(self_update_from(release::Guard::defer(connected.client), pinned_url_, program));
    // Control comes back from `reexec_self` only if the new program could not be started, and the
    // run then ends with that error.
    if (outcome == release::Outcome::Swapped) return reexec_self(program, revision_);
    deferred_ = outcome == release::Outcome::Deferred;
    return {};
  }

  /// The swap that the control plane held back at first, now that it has moved; a refusal
  /// leaves the update incomplete but does not end it.
  Result<> swap_program_last() {
    println("== corveladm");
    const auto program = TRY(running_program().context("locate the running corveladm"));
    const auto connected = TRY(connect_anonymously());
    auto swapped =
        self_update_from(release::Guard::enforce(connected.client, false), pinned_url_, program);
    // Only the swap's own error is collected. Failing to locate the program or to connect, above,
    // still ends the run.
    if (!swapped) failures_.push_back(fmt::format("corveladm: {}", swapped.error().joined()));
    return {};
  }

  Result<> refresh_channel(const Client& client) {
    println("== channel");
    if (auto refreshed = release::refresh_channel(revision_, client, false, clock_); !refreshed) {
      // Nodes that need steps would fetch from a channel that was not refreshed, so the failure is
      // final for them. A run that moves only the control plane goes on with a warning.
      if (node_steps()) return refreshed;
      println("warning: in-cluster channel not refreshed: {}", refreshed.error().joined());
    }
    if (!node_steps()) return {};
    // The node scripts start only after this wait, so that the mirrors have the planned revision
    // and agent by then.
    return wait_for_mirrors(mirrors_of(fleet_), revision_, target_agent_, mirror_fetch(), clock_);
  }

  /// What an earlier run left of the reprovision, which this one finishes without a snapshot:
  /// the datasets it parked, or a root on the target image already.
  Result<std::optional<std::string>> resumed_reprovision(const update::RealHost& host) const {
    const auto& uuid = control_plane_->uuid;
    // Parked datasets are looked for before the root's image, so an interrupted reprovision is
    // reported as unfinished even if its root is already on the target.
    if (const auto unfinished = TRY(host.zone_unfinished_reprovision(uuid))) {
      return fmt::format("finishing the reprovision that an earlier run left: {}", *unfinished);
    }
    if (TRY(host.zone_image_uuid(uuid)) == images_.at(std::string(PLATFORM_IMAGE)).uuid) {
      return fmt::format("zones/{} is on the target image already; no snapshot taken", uuid);
    }
    // A success that holds nothing: there is no trace of an earlier run, and the caller takes a
    // snapshot.
    return std::optional<std::string>();
  }

  // Takes or skips the snapshot, moves the zone, waits for the API to answer and then records the
  // new image. The order matters: the snapshot has to hold the previous data, and the record is
  // written through the control plane that has come back.
  Result<> reprovision_control_plane() {
    println("== control plane");
    const auto gate = TRY(open_host());
    const auto host = std::make_shared<const update::RealHost>(gate, clock_);
    // `at` finds the key, because planning this step has already failed if the manifest brought no
    // platform image.
    const auto& image = images_.at(std::string(PLATFORM_IMAGE));
    // An earlier run that stopped after it took the snapshot may have parked the root and the
    // data, or put the root on the target already: the snapshot under this tag is the one it
    // took of the previous root, and must not be taken again of the new one.
    if (const auto resumed = TRY(resumed_reprovision(*host))) {
      println("  {}", *resumed);
    } else {
      const auto name = TRY(snapshot_zone(Host::local(gate), control_plane_->uuid, snapshot_tag()));
      println("  snapshot {}", name);
    }
    // Looked up again, since time has passed since the plan. The uuid must match, so that the zone
    // being moved is the one that was planned and snapshotted.
    auto found = TRY(LocalControlPlane::find(images_, host));
    if (!found || found->uuid != control_plane_->uuid) {
      return fail("the control-plane zone changed since the plan; nothing was reprovisioned");
    }
    TRY(std::move(*found).apply(clock_));

    const auto build =
        TRY(update::wait_for_control_plane(opts_.connection, clock_)
                .context("the control plane did not come back after its reprovision; the "
                         "snapshot above holds its previous data"))
            .second;
    println("  control plane answering, build {}", build);
    // The zone has already moved, so a failure here is only a warning. A later run sees the
    // recorded stamp differ from the target and plans the registration alone.
    if (auto recorded =
            update::record_image(opts_.connection, control_plane_->uuid, image.uuid, image.stamp);
        !recorded) {
      println("  warning: the zone's registration still names its old image: {}",
              recorded.error().joined());
    }
    // A mismatch is shown but not counted as a failure, so it does not make the update incomplete.
    if (build != image.stamp)
      println("  warning: build {} is not the image stamp {}", build, image.stamp);
    return {};
  }

  /// The registration that an earlier run left naming the old image; a failure is a warning.
  void register_image() {
    println("== control plane");
    const auto& image = images_.at(std::string(PLATFORM_IMAGE));
    if (auto recorded =
            update::record_image(opts_.connection, control_plane_->uuid, image.uuid, image.stamp);
        !recorded) {
      println("  warning: the zone's registration still names its old image: {}",
              recorded.error().joined());
      // Nothing is added to `failures_`, so the run can still end well; the next run compares the
      // stamps again.
      return;
    }
    println("  registered zones/{} on image {}", control_plane_->uuid, image.stamp);
  }

  void refresh_nodes() {
    // Empty when no node has steps. Otherwise it is the one argument that both scripts get.
    if (!mirror_) return;
    if (needs_agents_) {
      println("== agents");
      auto agents = fleet_refresh::run_on_nodes(exec_targets(nodes_where(updating())),
                                                std::string(AGENT_REFRESH), *mirror_);
      // Kept for `verify`, which waits for these nodes to report the target agent.
      refreshed_ = std::move(agents.succeeded);
      std::ranges::move(agents.failures, std::back_inserter(failures_));
    }
    if (needs_runtime_) {
      println("== sandbox runtime");
      // Only the failures are kept, because the wait in `verify` goes by the agent stamp and not
      // by the runtime.
      auto runtime = fleet_refresh::run_on_nodes(exec_targets(nodes_where(runtime_needs_)),
                                                 std::string(RUNTIME_REFRESH), *mirror_);
      std::ranges::move(runtime.failures, std::back_inserter(failures_));
    }
  }

  Result<> verify(const Client& client) {
    println("== verify");
    // Each poll reads the whole fleet anew. Only nodes whose agent script succeeded are waited
    // for, so a node that already failed does not hold up the run.
    const auto after = TRY(wait_for_target([&] { return FleetState::read(client); }, refreshed_,
                                           target_agent_, clock_));
    // Sets the nodes as planned against the nodes as read now. It appends to `failures_`, which
    // `run` tests afterwards.
    const auto rows = verify_rows({.nodes = fleet_.nodes,
                                   .dispositions = dispositions_,
                                   .target_agent = target_agent_,
                                   .refreshed_agents = needs_agents_,
                                   .refreshed = refreshed_},
                                  after.nodes, clock_.now(), failures_);
    TRY(print_table(render_table(views::RESULTS, rows)));
    println("control plane build {}", or_dash(after.control_plane_build));
    return {};
  }

  // Borrowed, as is the clock; both must outlive the run.
  const Opts& opts_;
  Clock& clock_;
  bool reexec_ = false;

  std::optional<std::string> upstream_;
  std::string channel_url_;
  channel::ChannelManifest manifest_;
  std::optional<std::string> revision_;
  // Where the swaps fetch from: the address of the revision, when the manifest names one.
  std::string pinned_url_;
  Images images_;
  std::optional<std::string> target_agent_;
  std::optional<std::string> target_runtime_;
  std::optional<std::string> target_cli_;

  // The fleet before any change. It stays as it was read, for the node pointers and for the verify
  // table.
  FleetState fleet_;
  Time planned_at_;
  // One entry per node, at the same index as in `fleet_.nodes`; `runtime_needs_` follows the same
  // order.
  std::vector<Disposition> dispositions_;
  // Set only when the scope covers the control plane. The steps that dereference it run only in
  // that case.
  std::optional<ControlPlaneZone> control_plane_;
  bool needs_cli_ = false;
  bool needs_control_plane_ = false;
  /// What the reprovision resumes of an earlier run's, and whether that run took its snapshot.
  std::optional<std::string> resumed_;
  // Affects only the wording of the plan; the reprovision itself asks the host again.
  bool snapshot_taken_ = false;
  bool needs_registration_ = false;
  bool needs_agents_ = false;
  bool needs_runtime_ = false;
  std::vector<bool> runtime_needs_;
  compat::CompatReport report_;

  // Filled by the preflight, before any change is made.
  std::optional<std::string> mirror_;
  bool deferred_ = false;
  // One text per failure that did not stop the run. Any entry turns the end of the run into an
  // error that lists them all.
  std::vector<std::string> failures_;
  // The nodes whose agent script exited 0; a runtime refresh adds none.
  std::vector<Uuid> refreshed_;
};

}  // namespace

Result<> run(const Opts& opts, Clock& clock) {
  return FleetRun(opts, clock).run();
}

}  // namespace corveladm::fleet_update
