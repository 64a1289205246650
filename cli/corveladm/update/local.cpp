/*
 * Turns the requested component names into a list of planned actions, prints them, and applies
 * them in order once any needed confirmation is given. A Planner resolves each name against one
 * loaded source and the live host, and collects both the entries and the count of planning errors.
 * Planning a zone can add a second entry that settles its registration after the image action. One
 * component's failure does not stop the others, but any error makes the whole run fail at the end.
 */
#include "corveladm/update/local.hpp"

#include <algorithm>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/log.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corveladm/release/install.hpp"
#include "corveladm/release/self_update.hpp"
#include "corveladm/update/zone_plan.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "host-resources/resources/standard_groups.hpp"

namespace corveladm::update {
namespace {

constexpr corvel::Logger LOG{"corveladm::update"};

/// `--all`, the program itself last.
constexpr std::string_view ALL[] = {"corveld", "corvelagent", "vivevozavo", "fdb",    "clickhouse",
                                    "booter",  "dnsedge",     "portal",     "dorvad", "corveladm"};

constexpr std::string_view USAGE =
    "usage: corveladm update [<component>...] | --all\n"
    "  components: corveladm corveld agents corvelagent vivevozavo fdb clickhouse booter dnsedge "
    "portal dorvad";

// One planned step. Two entries may carry the same name: a zone's image action and the
// registration that follows it.
struct Entry {
  std::string name;
  Action action;
};

/// One run's plan and what went wrong while it was made.
class Planner {
 public:
  // Keeps references to `opts` and `clock`, so both must outlive the planner; the source is moved
  // in and owned.
  Planner(const UpdateOpts& opts, UpdateSource source, bool dorvad_managed, bool fdb_managed,
          Clock& clock)
      : opts_(opts),
        source_(std::move(source)),
        dorvad_managed_(dorvad_managed),
        fdb_managed_(fdb_managed),
        clock_(clock) {}

  // Plans one name and appends its entries in the order in which they must be applied. An unknown
  // name is logged and left out without counting as an error, whereas a failed plan is counted and
  // adds no entry, so no registration is tried for it.
  void plan(const std::string& name) {
    const auto component = resolve(name);
    if (!component) {
      LOG.warn("unknown component `{}`; skipping", name);
      return;
    }
    auto planned = std::visit([&](const auto& c) { return plan_one(c); }, *component);
    if (!planned) return count_error(name, planned.error());
    entries.push_back({name, std::move(*planned)});

    const auto* zone = std::get_if<component::Zone>(&*component);
    // The founder database zone needs a registration like the other zones, except when the control
    // plane rolls it and this host does nothing to it.
    const bool fdb = std::holds_alternative<component::Fdb>(*component) && !fdb_managed_;
    if (!zone && !fdb) return;
    const std::string_view alias = zone ? zone->alias : FOUNDER_FDB;
    // `registration` reads the entry just added by reference and has returned before the next
    // push_back, which may move the vector's storage. It has three outcomes: an action to append,
    // nothing to do, or an error to count.
    if (auto follow = registration(alias, entries.back().action)) {
      if (*follow) entries.push_back({name, std::move(**follow)});
    } else {
      count_error(name, follow.error());
    }
  }

  std::vector<Entry> entries;
  uint32_t errors = 0;

 private:
  void count_error(std::string_view name, const Error& error) {
    eprintln("  {}: ERROR {}", name, error.joined());
    ++errors;
  }

  // Opens the host on first use and shares it among the later plans, so a run whose components
  // need no host opens none. When opening fails nothing is stored, and the next component that
  // needs it tries again.
  Result<Host> host() {
    if (!host_) host_ = std::make_shared<const RealHost>(TRY(open_host()), clock_);
    return host_;
  }

  std::string not_in() const { return fmt::format("not in {}; skip", source_.label); }

  // Carries either the channel's address and trusted keys or the local image folder. In a local
  // run, a folder without a program tarball gives a skip and not an error.
  Result<Action> plan_one(const component::SelfUpdate&) {
    if (!source_.is_local()) {
      return Action(action::SelfUpdate{.trusted_keys = opts_.trusted_keys,
                                       .channel_url = source_.channel_url,
                                       .connection = connection()});
    }
    if (!TRY(release::find_local_tarball(*opts_.image_dir))) return Action::skip(not_in());
    return Action(action::SelfUpdate{.trusted_keys = opts_.trusted_keys,
                                     .image_dir = opts_.image_dir,
                                     .connection = connection()});
  }

  // Builds the agent's resource group from the source's entry and compares it with the host. When
  // no change set has changes the result is a skip; otherwise the setup travels together with the
  // computed changes, which print_entry shows before anything is applied.
  Result<Action> plan_one(const component::Agent& agent) {
    const auto entry = source_.agents.find(std::string(agent.name));
    if (entry == source_.agents.end()) return Action::skip(not_in());
    host_resources::setup::Setup setup;
    setup.root.add(host_resources::resources::group::agent_group(
        TRY(host()), std::string(agent.name), entry->second,
        release::agent_smf_restart_on(agent.name)));
    auto changes = TRY(setup.plan_changes(false));
    if (std::ranges::none_of(changes, &ChangeSet::has_changes)) {
      return Action::skip(fmt::format("already current (stamp {})", entry->second.stamp));
    }
    return Action(action::HostResources{
        .setup = std::move(setup),
        .changes = std::move(changes),
        .done = fmt::format("updated -> stamp {}", entry->second.stamp),
    });
  }

  Result<Action> plan_one(const component::Zone& zone) {
    return plan_image(source_.images, zone.image, zone.alias, source_.label, TRY(host()));
  }

  // A managed deployment is left to the control plane. The skip still produces an entry, so the
  // user sees why nothing happens here.
  Result<Action> plan_one(const component::Dorvad&) {
    if (dorvad_managed_) {
      return Action::skip("handled through the placement-aware corveld deployment workflow");
    }
    return plan_dorvad(source_.images, source_.label, TRY(host()));
  }

  Result<Action> plan_one(const component::Fdb&) {
    if (fdb_managed_) {
      return Action::skip(
          "handled through the corveld fdb-update roll (every member, one at a time)");
    }
    return plan_image(source_.images, PLATFORM_IMAGE, FOUNDER_FDB, source_.label, TRY(host()));
  }

  /// The zone's registration settled after its image action, when the zone is or will be on the
  /// image.
  Result<std::optional<Action>> registration(std::string_view alias, const Action& planned) {
    const auto entry = source_.images.find(std::string(PLATFORM_IMAGE));
    if (entry == source_.images.end()) return std::optional<Action>();
    const auto live = TRY(host());
    // Applies to aliases that have a founder replacement; a refusal comes back as this component's
    // planning error.
    if (founder_replacement(alias)) TRY(refuse_unfinished_founder_pivot(*live));
    const auto found = TRY(find_zone(*live, alias));
    if (!found) return std::optional<Action>();
    const auto& [zone, uuid] = *found;

    // The zone's description is read through a backend of its own, apart from the shared host. A
    // zone that has gone since it was found yields no registration.
    corvel::quarn::HostBackend engine(TRY(open_host()), clock_);
    const auto described = corvel::quarn::get(engine, uuid);
    if (!described) return fail("read zone {}: {}", zone, described.error().joined());
    if (!*described) return std::optional<Action>();
    const auto& description = **described;
    // Registers when the image action will change the zone or the zone is on the image already.
    // With image B in the source, a zone on A whose plan is a skip gets none, a zone on A with a
    // planned update gets one for B, and so does a zone already on B.
    if (!planned.changes_something() && description.image_uuid != entry->second.uuid) {
      return std::optional<Action>();
    }

    std::optional<std::string> portal_static_dir;
    // Just this alias carries the override. Metadata that is absent, empty or not a string leaves
    // the field unset, and print_entry then prints nothing for the registration.
    if (alias == "corvel-portal0") {
      const auto* value = description.customer_metadata.find(PORTAL_STATIC_DIR);
      if (const auto text = value ? value->as_string() : std::nullopt; text && !text->empty()) {
        portal_static_dir = std::string(*text);
      }
    }
    return std::optional<Action>(action::Registration{
        .zone = zone,
        .stamp = entry->second.stamp,
        .portal_static_dir = std::move(portal_static_dir),
        .connection = connection(),
        .zone_uuid = uuid,
        .image_uuid = entry->second.uuid,
    });
  }

  ConnectionOptions connection() const { return {opts_.endpoint, opts_.api_key}; }

  const UpdateOpts& opts_;
  UpdateSource source_;
  bool dorvad_managed_;
  bool fdb_managed_;
  Clock& clock_;
  // Null until `host()` first succeeds.
  Host host_;
};

void print_entry(const UpdateOpts& opts, const Entry& entry) {
  const auto& name = entry.name;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, action::SelfUpdate>) {
          // In check mode the program is not compared here; the user is given the command that
          // does it, with the image folder repeated when there is one.
          if (opts.check) {
            const auto command = a.image_dir ? fmt::format(
                                                   "corveladm self-update --check "
                                                   "--image-dir {}",
                                                   a.image_dir->string())
                                             : std::string("corveladm self-update --check");
            println("  {}: run `{}` (self-update replaces the running binary)", name, command);
          } else if (a.channel_url) {
            println("  {}: will self-update against {}", name, *a.channel_url);
          } else if (a.image_dir) {
            println("  {}: will self-update from {}", name, a.image_dir->string());
          } else {
            println("  {}: will self-update", name);
          }
        } else if constexpr (std::is_same_v<A, action::HostResources>) {
          println("  {}: update available", name);
          host_resources::change::print_changes(a.changes);
        } else if constexpr (std::is_same_v<A, action::Skip>) {
          // The remaining branch is for a registration, which is announced when it clears a static
          // folder. Otherwise it is still applied, without a line of its own.
          println("  {}: {}", name, a.reason);
        } else if (a.portal_static_dir) {
          println("  {}: will serve the image's UI instead of {} (clears {}, reboots the zone)",
                  name, *a.portal_static_dir, PORTAL_STATIC_DIR);
        }
      },
      entry.action.kind);
}

}  // namespace

Result<> run_local(const UpdateOpts& opts, bool dorvad_managed, bool fdb_managed, Clock& clock) {
  if (opts.image_dir) {
    println("  *** using local images from {} (channel bypassed) ***", opts.image_dir->string());
  }
  // Loaded before the names are looked at, so a source that cannot be loaded is reported ahead of
  // the usage error.
  auto source = TRY(load_source(opts, true));
  std::vector<std::string> names(opts.components);
  // `--all` replaces the names given on the command line. Its list puts the program itself last,
  // so the other components are handled before it.
  if (opts.all) names.assign(std::begin(ALL), std::end(ALL));
  // Two lines, which the renderer keeps as they are.
  if (names.empty()) {
    return several_lines("{}", USAGE).wrapped_in(CliError{CliError::Usage{std::string(USAGE)}});
  }

  println("== corveladm update ({}) ==", opts.mode());
  Planner planner(opts, std::move(source), dorvad_managed, fdb_managed, clock);
  for (const auto& name : names) planner.plan(name);
  for (const auto& entry : planner.entries) print_entry(opts, entry);

  uint32_t errors = planner.errors;
  // Reporting ends here, before any prompt or apply. The number counts entries and not names, and
  // planning errors still make the report fail.
  if (opts.reports_only()) {
    const auto available = std::ranges::count_if(
        planner.entries, [](const Entry& entry) { return entry.action.changes_something(); });
    println("== {}: {} update(s) available, {} error(s) ==", opts.mode(), available, errors);
    if (errors > 0) return fail("{} component(s) failed to plan", errors);
    return {};
  }

  const bool ask = std::ranges::any_of(
      planner.entries, [](const Entry& entry) { return entry.action.needs_confirmation(); });
  // The prompt appears when at least one entry asks for it and `--yes` was not given. Declining is
  // a normal outcome and returns success.
  if (ask && !opts.yes) {
    const bool go = TRY(prompt_yes_no("Apply the updates above? This reprovisions/restarts "
                                      "running components.",
                                      "--yes")
                            .context("update confirmation"));
    if (!go) {
      println("aborted; nothing was changed.");
      return {};
    }
  }

  uint32_t updated = 0;
  for (auto& entry : planner.entries) {
    // Applying consumes the action, but the name stays usable for the message. A true result
    // counts as an update, a false one counts as nothing, and an error is counted before the loop
    // moves on.
    auto applied = std::move(entry.action).apply(entry.name, clock);
    if (!applied) {
      eprintln("  {}: ERROR {}", entry.name, applied.error().joined());
      ++errors;
    } else if (*applied) {
      ++updated;
    }
  }
  println("== done: {} updated, {} error(s) ==", updated, errors);
  // `errors` started from the planning count. One component that failed to plan and two that were
  // applied give "2 updated, 1 error(s)" and a failed run.
  if (errors > 0) return fail("{} component(s) failed to update", errors);
  return {};
}

}  // namespace corveladm::update
