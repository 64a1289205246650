/*
 * Turns changes of zone configuration and zone events into marks on a shared `DirtyFlag`, which
 * the reporting loop takes. One watcher polls a directory and compares listings; the other keeps a
 * `zoneevent` process running and marks for each line it prints. Each has its own thread, which
 * borrows from the watcher object, so both destructors signal the stop and join before any member
 * goes. `Wakeup` and `StopSignal` guard their state with a mutex, so a signal sent before the wait
 * begins still counts.
 */
#include "corveld-cn-platform/cn_status/watchers.hpp"

#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include "corvel-base/log.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::cn_status::watchers"};

namespace fs = std::filesystem;

/// What a poll compares of each entry: its kind, size, change time and identity.
using Entry = std::tuple<int, uintmax_t, fs::file_time_type>;
using Listing = std::map<std::string, Entry>;

Result<Listing> listing_of(const Path& path) {
  std::error_code error;
  Listing entries;
  const auto describe = [&](const fs::path& at) -> std::optional<Entry> {
    const auto status = fs::status(at, error);  // symbolic links followed
    if (error) return std::nullopt;
    const auto kind = static_cast<int>(status.type());
    // Only a regular file is asked for its size, since for other kinds the call may fail; they
    // compare with 0.
    const uintmax_t size = fs::is_regular_file(status) ? fs::file_size(at, error) : 0;
    const auto written = fs::last_write_time(at, error);
    if (error) return std::nullopt;
    return Entry{kind, size, written};
  };
  const auto self = describe(path.native());
  if (!self) return fail("cannot watch {}: {}", path.native(), error.message());
  // The directory itself goes under the empty name, which no entry can have, so a change of its
  // own write time shows as well.
  entries.emplace("", *self);
  for (const auto& entry : fs::directory_iterator(path.native(), error)) {
    if (auto described = describe(entry.path())) {
      entries.emplace(entry.path().filename().native(), *described);
    }
  }
  if (error) return fail("cannot list {}: {}", path.native(), error.message());
  return entries;
}

}  // namespace

void Wakeup::signal() {
  const std::lock_guard held(lock_);
  // Signals that arrive before a wait merge into one: the next wait returns at once and clears
  // them all.
  pending_ = true;
  changed_.notify_one();
}

void Wakeup::wait() {
  std::unique_lock held(lock_);
  changed_.wait(held, [&] { return pending_; });
  pending_ = false;
}

bool Wakeup::wait_for(Duration limit) {
  std::unique_lock held(lock_);
  if (!changed_.wait_for(held, limit, [&] { return pending_; })) return false;
  pending_ = false;
  return true;
}

DirtyFlag::DirtyFlag() : state_(std::make_shared<State>()) {}

void DirtyFlag::mark() const {
  // The flag is set before the signal, so a thread woken by it finds the change.
  state_->changed.store(true);
  state_->wakeup.signal();
}

bool DirtyFlag::take() const {
  // Reading and clearing are one atomic step, so a mark that lands in between cannot be lost. The
  // wakeup is left as it is and may still be pending.
  return state_->changed.exchange(false);
}

void StopSignal::stop() {
  const std::lock_guard held(lock_);
  stopped_ = true;
  changed_.notify_all();
}

bool StopSignal::stopped() const {
  const std::lock_guard held(lock_);
  return stopped_;
}

bool StopSignal::wait_for(Duration duration) {
  std::unique_lock held(lock_);
  // True means that the whole time passed without a stop. A stop, even one made before the call,
  // gives false at once, which ends a loop that uses this as its `Pause`.
  return !changed_.wait_for(held, duration, [&] { return stopped_; });
}

Result<std::unique_ptr<ZoneConfigWatcher>> ZoneConfigWatcher::spawn(DirtyFlag dirty) {
  return spawn_watching(std::move(dirty), "/etc/zones");
}

Result<std::unique_ptr<ZoneConfigWatcher>> ZoneConfigWatcher::spawn_watching(DirtyFlag dirty,
                                                                             Path path,
                                                                             Pause pause) {
  // The first listing is made on the caller's thread, so a path that cannot be read fails the
  // spawn, and a change made before the first poll is still noticed.
  auto first = TRY(listing_of(path));
  std::unique_ptr<ZoneConfigWatcher> watcher(new ZoneConfigWatcher(std::move(path)));
  if (!pause) {
    // The pointer stays good when the `unique_ptr` moves, as the watcher itself stays in place on
    // the heap.
    pause = [stop = &watcher->stop_](Duration interval) { return stop->wait_for(interval); };
  }
  watcher->thread_ =
      std::thread([path = watcher->path_, dirty = std::move(dirty), pause = std::move(pause),
                   stop = &watcher->stop_, seen = std::move(first)]() mutable {
        // A `pause` given by the caller may know nothing of `stop_`, hence the second check.
        while (pause(POLL_INTERVAL) && !stop->stopped()) {
          auto now = listing_of(path);
          if (!now) {
            LOG.warn("notify watcher error error=\"{}\"", now.error().joined());
            // `seen` keeps the last good listing, so a change made while polls were failing is
            // marked by the next one that succeeds.
            continue;
          }
          if (*now != seen) dirty.mark();
          seen = std::move(*now);
        }
      });
  return watcher;
}

ZoneConfigWatcher::~ZoneConfigWatcher() {
  stop_.stop();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<ZoneeventWatcher> ZoneeventWatcher::spawn(DirtyFlag dirty) {
  return spawn_with_bin(std::move(dirty), "/usr/vm/sbin/zoneevent");
}

std::unique_ptr<ZoneeventWatcher> ZoneeventWatcher::spawn_with_bin(DirtyFlag dirty, Path bin,
                                                                   Pause pause) {
  std::unique_ptr<ZoneeventWatcher> watcher(new ZoneeventWatcher());
  if (!pause) {
    pause = [stop = &watcher->stop_](Duration delay) { return stop->wait_for(delay); };
  }
  watcher->thread_ =
      std::thread([self = watcher.get(), dirty = std::move(dirty), bin = std::move(bin),
                   pause = std::move(pause)] { self->run(dirty, bin, pause); });
  return watcher;
}

void ZoneeventWatcher::run(const DirtyFlag& dirty, const Path& bin, const Pause& pause) {
  // A watch that ran its span is followed at once by the next; what came between is marked once a
  // next one has started, so that nothing after the mark goes unseen.
  bool missed = false;
  bool span_ran = false;
  do {
    CancelToken child;
    {
      // The stop check and the storing of `child_` share one lock with `cancel`. A cancel
      // therefore either is seen here or finds this child to cancel; separate locks could let a
      // new child start after the stop.
      const std::lock_guard held(lock_);
      if (stop_.stopped()) return;
      child_ = child;
    }
    bool unreadable = false;
    const ProcessSpec spec{
        .argv = {bin.native(), "-i", "talvor"},
        .inherit_stdin = true,
        .err = Sink::Discard,
        .on_line =
            [&](Stream, std::string_view line) {
              // Lines may still arrive after the cancel; they are dropped, so one bad stream is
              // logged once.
              if (unreadable) return;
              if (!is_valid_utf8(line)) {
                unreadable = true;
                LOG.warn(
                    "zoneevent read error; restarting error=\"stream did not contain valid "
                    "UTF-8\"");
                child.cancel();
                return;
              }
              dirty.mark();
            },
        .keep_output = false,
        .timeout = WATCH_SPAN,
        .cancel = child,
        .on_start =
            [&](int) {
              if (std::exchange(missed, false)) dirty.mark();
            },
    };
    const auto ran = run_tool(spec);
    // Reaching the timeout is the planned end of a watch, not a failure, and is followed by a new
    // one without the delay.
    span_ran = ran && ran->timed_out;
    // Stays set across runs that never start, until `on_start` marks for it.
    missed = missed || span_ran;
    if (!ran) {
      LOG.warn("failed to spawn zoneevent; retrying bin={} error=\"{}\"", shown_path(bin),
               ran.error().joined());
    }
    // This lock ends with the loop's body, before the condition pauses; held any longer, it would
    // make `cancel` wait out the restart delay.
    const std::lock_guard held(lock_);
    child_.reset();
  } while (!stop_.stopped() && (span_ran || pause(RESTART_DELAY)) && !stop_.stopped());
}

void ZoneeventWatcher::cancel() {
  const std::lock_guard held(lock_);
  stop_.stop();
  if (child_) child_->cancel();
}

ZoneeventWatcher::~ZoneeventWatcher() {
  // Cancelling comes before the join because the thread may be inside `run_tool` until its child
  // ends.
  cancel();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvel::cn_platform
