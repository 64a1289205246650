#include "corvel-base/process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/descriptor.hpp"

extern char** environ;

namespace corvel {
namespace {

std::string_view signal_name(int signal) {
  constexpr std::pair<int, std::string_view> NAMES[] = {
      {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},   {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},   {SIGCHLD, "SIGCHLD"},
      {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},   {SIGTTIN, "SIGTTIN"},
      {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"},   {SIGXFSZ, "SIGXFSZ"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGIO, "SIGIO"},
      {SIGSYS, "SIGSYS"}};
  for (const auto& [number, name] : NAMES) {
    if (number == signal) return name;
  }
  return {};
}

std::vector<std::string> environment_of(
    const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : env) {
    const std::string prefix = name + '=';
    std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
    entries.push_back(prefix + value);
  }
  return entries;
}

Result<std::vector<char*>> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const auto& text : texts) {
    // The child would see only what stands before it.
    if (text.contains('\0')) return fail("nul byte found in provided data");
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

/// Collects what the child's standard descriptors are to be, then starts it.
class Launcher {
 public:
  Launcher() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);

    // The child inherits neither what this thread blocks nor a server's indifference to SIGPIPE.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  Launcher(const Launcher&) = delete;
  ~Launcher() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  /// Whatever else this process holds open, a listening socket or a client's connection among
  /// them, stays out of the child even when it was opened without close-on-exec: a child that
  /// outlives us must not keep our port or a peer's connection.
  void only_standard_descriptors() {
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }

  void own_group() {
    short flags = 0;
    posix_spawnattr_getflags(&attributes_, &flags);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, flags | POSIX_SPAWN_SETPGROUP);
  }

  void null_device(int child_fd) {
    posix_spawn_file_actions_addopen(&actions_, child_fd, "/dev/null", O_RDWR, 0);
  }

  /// Gives our end, non-blocking, of a pipe whose other end the child has as `child_fd`.
  Result<Descriptor> pipe(int child_fd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
    const int theirs = child_fd == STDIN_FILENO ? 0 : 1;

    child_ends_.emplace_back(ends[theirs]);
    posix_spawn_file_actions_adddup2(&actions_, ends[theirs], child_fd);
    ::fcntl(ends[1 - theirs], F_SETFL, O_NONBLOCK);
    return Descriptor(ends[1 - theirs]);
  }

  Result<Descriptor> output(int child_fd, Sink sink) {
    if (sink == Sink::Capture) return pipe(child_fd);
    if (sink == Sink::Discard) null_device(child_fd);
    return Descriptor();
  }

  Result<pid_t> launch(const std::vector<std::string>& words,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    if (words.empty()) return Error::of(OsError{ENOENT});
    const auto environment = environment_of(env);
    const auto argv = TRY(c_strings(words));
    const auto envp = TRY(c_strings(environment));

    only_standard_descriptors();
    pid_t pid = 0;
    const int code = posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv.data(), envp.data());
    child_ends_.clear();
    if (code != 0) return Error::of(OsError{code});
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::vector<Descriptor> child_ends_;
};

/// One captured output of the child: the bytes it keeps, and the line it is assembling.
struct Drain {
  Stream stream;
  Descriptor pipe;
  std::string bytes;
  std::string line;
  /// The line passed `max_line` and was handed on; the rest of it is dropped up to its line feed.
  bool cutting = false;
  bool line_cut = false;
  bool overflowed = false;
  bool truncated = false;

  void read(const ProcessSpec& spec) {
    char buffer[64 * 1024];
    const auto count = read_some(pipe.get(), buffer, sizeof buffer);
    if (!count && is_os_error(count.error(), EAGAIN)) return;
    if (count.value_or(0) == 0) return finish(spec);

    std::string_view chunk(buffer, *count);
    if (spec.keep_output) chunk = keep(chunk, spec.max_kept);
    if (spec.on_line) split(chunk, spec);
  }

  /// Keeps at most `limit` bytes: the first ones of standard output, which then stops the run, and
  /// the last ones of standard error. Gives what of the chunk standard output keeps.
  std::string_view keep(std::string_view chunk, size_t limit) {
    if (stream == Stream::Stdout) {
      const size_t room = limit - std::min(limit, bytes.size());
      if (chunk.size() > room) overflowed = true;
      chunk = chunk.substr(0, room);
      bytes.append(chunk);
      return chunk;
    }
    if (bytes.size() + chunk.size() > limit) truncated = true;
    bytes.append(chunk.substr(chunk.size() - std::min(chunk.size(), limit)));
    if (bytes.size() > limit) bytes.erase(0, bytes.size() - limit);
    return chunk;
  }

  /// Hands on each line the chunk ends, and holds at most `max_line` bytes of the one it leaves.
  void split(std::string_view chunk, const ProcessSpec& spec) {
    while (!chunk.empty()) {
      const size_t feed = chunk.find('\n');
      const bool ended = feed != chunk.npos;
      const auto piece = chunk.substr(0, feed);
      chunk.remove_prefix(ended ? feed + 1 : chunk.size());

      if (!cutting && piece.size() > spec.max_line - line.size()) {
        line.append(piece.substr(0, spec.max_line - line.size())).append(LINE_CUT_MARK);
        spec.on_line(stream, line);
        line.clear();
        cutting = line_cut = true;
      } else if (!cutting) {
        line.append(piece);
      }
      if (ended) {
        if (!cutting) spec.on_line(stream, line);
        line.clear();
        cutting = false;
      }
    }
  }

  void finish(const ProcessSpec& spec) {
    pipe.close();
    if (spec.on_line && !cutting && !line.empty()) spec.on_line(stream, line);
    line.clear();
  }

  /// Reads and forgets, for a child nobody waits for any more.
  void drop() {
    char buffer[64 * 1024];
    const auto count = read_some(pipe.get(), buffer, sizeof buffer);
    if (!count && is_os_error(count.error(), EAGAIN)) return;
    if (count.value_or(0) == 0) pipe.close();
  }
};

/// The child's input. A child that stops reading simply does not get the rest.
struct Feed {
  Descriptor pipe;
  std::string_view rest;

  void write() {
    const SigpipeGuard guard;
    const ssize_t count = ::write(pipe.get(), rest.data(), rest.size());
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count > 0) rest.remove_prefix(static_cast<size_t>(count));
    if (count < 0 || rest.empty()) pipe.close();
  }
};

class Deadline {
 public:
  explicit Deadline(TimeLimit timeout) : timeout_(timeout.get()) {}

  Duration left() const {
    return std::max(timeout_ - (system_clock().monotonic() - start_), Duration::zero());
  }
  bool passed() const { return left() == Duration::zero(); }

 private:
  Duration timeout_;
  Duration start_ = system_clock().monotonic();
};

int poll_millis(Duration wait) {
  const auto capped = std::min<Duration>(wait, 1h);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(capped).count());
}

enum class End { Exited, Deadline, Cancelled, Overflow };

/// What stops the watch, besides the child.
struct Stops {
  const Deadline& deadline;
  int cancel_fd = -1;

  std::optional<End> reached() const {
    pollfd ready{cancel_fd, POLLIN, 0};
    if (cancel_fd >= 0 && ::poll(&ready, 1, 0) > 0) return End::Cancelled;
    if (deadline.passed()) return End::Deadline;
    return std::nullopt;
  }
};

/// Moves bytes until every pipe has closed, or a stop comes first.
Result<std::optional<End>> exchange(const ProcessSpec& spec, const Stops& stops, Feed& in,
                                    Drain& out, Drain& err) {
  while (in.pipe.is_open() || out.pipe.is_open() || err.pipe.is_open()) {
    if (const auto stop = stops.reached()) return stop;

    pollfd ready[] = {{in.pipe.get(), POLLOUT},
                      {out.pipe.get(), POLLIN},
                      {err.pipe.get(), POLLIN},
                      {stops.cancel_fd, POLLIN}};
    if (::poll(ready, 4, poll_millis(stops.deadline.left())) < 0 && errno != EINTR)
      return last_os_error();

    if (ready[0].revents) in.write();
    if (ready[1].revents) out.read(spec);
    if (ready[2].revents) err.read(spec);
    if (out.overflowed) return End::Overflow;
  }
  return std::nullopt;
}

ExitStatus status_of(int status) {
  if (WIFEXITED(status)) return {.code = WEXITSTATUS(status)};
  return {.signal = WTERMSIG(status), .core_dumped = WCOREDUMP(status) != 0};
}

/// Collects the child's status, waiting for it if `block`.
Result<std::optional<ExitStatus>> try_reap(pid_t pid, bool block) {
  int status = 0;
  while (true) {
    const pid_t reaped = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (reaped == pid) return status_of(status);
    if (reaped == 0) return std::nullopt;
    if (errno != EINTR) return last_os_error();
  }
}

/// Waits for the child to exit once its pipes have closed.
Result<std::variant<ExitStatus, End>> await_exit(pid_t pid, const Stops& stops) {
  Duration pause = 1ms;
  while (true) {
    if (auto status = TRY(try_reap(pid, false))) return *status;
    if (const auto stop = stops.reached()) return *stop;

    pollfd ready{stops.cancel_fd, POLLIN, 0};
    ::poll(&ready, 1, poll_millis(std::min<Duration>(pause, stops.deadline.left())));
    pause = std::min<Duration>(pause * 2, 20ms);
  }
}

std::atomic<size_t> left_running = 0;

/// Drains the outputs of a child left running, so it never blocks on a full pipe, and reaps it.
void reap_in_background(pid_t pid, Drain out, Drain err) {
  ++left_running;
  std::thread([pid, out = std::move(out), err = std::move(err)]() mutable {
    const auto running = [&] {
      const auto reaped = try_reap(pid, !out.pipe.is_open() && !err.pipe.is_open());
      return reaped && !*reaped;
    };
    while (running()) {
      // A grandchild may hold the pipes open long after the child has gone: look again soon.
      pollfd ready[] = {{out.pipe.get(), POLLIN}, {err.pipe.get(), POLLIN}};
      ::poll(ready, 2, 50);
      if (ready[0].revents) out.drop();
      if (ready[1].revents) err.drop();
    }
    --left_running;
  }).detach();
}

Result<ProcessOutput> watch(pid_t pid, const ProcessSpec& spec, Feed& in, Drain& out, Drain& err) {
  const Deadline deadline(spec.timeout);
  const Stops stops{deadline, spec.cancel ? spec.cancel->fd() : -1};

  auto stopped = exchange(spec, stops, in, out, err);
  std::variant<ExitStatus, End> end = End::Cancelled;
  if (stopped && *stopped) {
    end = **stopped;
  } else if (stopped) {
    end = TRY(await_exit(pid, stops));
  }

  ProcessOutput output;
  if (const auto* status = std::get_if<ExitStatus>(&end)) {
    output.status = *status;
  } else if (std::get<End>(end) == End::Deadline && spec.at_deadline == AtDeadline::Leave) {
    in.pipe.close();
    output.timed_out = output.left_running = true;
    output.out = std::exchange(out.bytes, {});
    output.err = std::exchange(err.bytes, {});
    reap_in_background(pid, std::move(out), std::move(err));
    TRY(stopped);
    return output;
  } else {
    // The child alone, unless it leads a group: whatever it started keeps its own fate.
    ::kill(spec.own_group ? -pid : pid, SIGKILL);
    output.status = TRY(try_reap(pid, true)).value();
    output.timed_out = std::get<End>(end) == End::Deadline;
    output.overflowed = std::get<End>(end) == End::Overflow;
    output.cancelled = std::get<End>(end) == End::Cancelled;
    out.finish(spec);
    err.finish(spec);
  }
  TRY(stopped);
  output.err_truncated = err.truncated;
  output.line_cut = out.line_cut || err.line_cut;
  output.out = std::move(out.bytes);
  output.err = std::move(err.bytes);
  return output;
}

}  // namespace

std::string ExitStatus::to_string() const {
  if (code) return fmt::format("exit status: {}", *code);
  if (!signal) return "running";

  const auto name = signal_name(*signal);
  return fmt::format("signal: {}{}{}", *signal, name.empty() ? "" : fmt::format(" ({})", name),
                     core_dumped ? " (core dumped)" : "");
}

struct CancelToken::State {
  Descriptor read_end;
  Descriptor write_end;
  std::atomic<bool> fired = false;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a pipe the token could not wake a wait; no run may go on uncancellable.
    std::abort();
  }
  state_->read_end = Descriptor(ends[0]);
  state_->write_end = Descriptor(ends[1]);
}

void CancelToken::cancel() const {
  if (state_->fired.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(state_->write_end.get(), &byte, 1);
}

bool CancelToken::cancelled() const {
  return state_->fired;
}

int CancelToken::fd() const {
  return state_->read_end.get();
}

size_t children_left_running() {
  return left_running;
}

Result<ProcessOutput> run_process(const ProcessSpec& spec) {
  Launcher launcher;
  Feed in;
  if (spec.input) {
    in = {TRY(launcher.pipe(STDIN_FILENO)), *spec.input};
  } else if (!spec.inherit_stdin) {
    launcher.null_device(STDIN_FILENO);
  }
  Drain out{Stream::Stdout, TRY(launcher.output(STDOUT_FILENO, spec.out))};
  Drain err{Stream::Stderr, TRY(launcher.output(STDERR_FILENO, spec.err))};

  if (spec.own_group) launcher.own_group();
  const pid_t pid = TRY(launcher.launch(spec.argv, spec.env));
  if (spec.on_start) spec.on_start(pid);
  auto output = watch(pid, spec, in, out, err);
  if (!output) return Error::of(WatchFailed{}, output.error().message());
  return output;
}

Result<> spawn_detached(const std::vector<std::string>& argv) {
  Launcher launcher;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) launcher.null_device(fd);
  const pid_t pid = TRY(launcher.launch(argv, {}));
  // Nobody waits for it, yet it must not stay a zombie while this process lives on.
  std::thread([pid] { try_reap(pid, true).ignore(); }).detach();
  return {};
}

}  // namespace corvel
