#include "corvel-base/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>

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
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}};
  for (const auto& [number, name] : NAMES) {
    if (number == signal) return name;
  }
  return {};
}

std::vector<std::string> environment_of(const ProcessSpec& spec) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : spec.env) {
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

  Result<pid_t> launch(const ProcessSpec& spec) {
    if (spec.argv.empty()) return Error::of(OsError{ENOENT});
    const auto environment = environment_of(spec);
    const auto argv = TRY(c_strings(spec.argv));
    const auto envp = TRY(c_strings(environment));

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

/// One captured output of the child.
struct Drain {
  Stream stream;
  Descriptor pipe;
  std::string bytes;
  size_t announced = 0;

  void read(const ProcessSpec& spec) {
    char buffer[64 * 1024];
    const auto count = read_some(pipe.get(), buffer, sizeof buffer);
    if (!count && is_os_error(count.error(), EAGAIN)) return;
    if (count.value_or(0) == 0) return finish(spec);

    size_t end = bytes.size();
    bytes.append(buffer, *count);
    while (spec.on_line && (end = bytes.find('\n', end)) != bytes.npos) {
      spec.on_line(stream, std::string_view(bytes).substr(announced, end - announced));
      announced = ++end;
    }
  }

  void finish(const ProcessSpec& spec) {
    pipe.close();
    if (spec.on_line && announced < bytes.size()) spec.on_line(stream, bytes.substr(announced));
    announced = bytes.size();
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
  explicit Deadline(std::optional<Duration> timeout) : timeout_(timeout) {}

  std::optional<Duration> left() const {
    if (!timeout_) return std::nullopt;
    return std::max(*timeout_ - (system_clock().monotonic() - start_), Duration::zero());
  }
  bool passed() const { return left() == Duration::zero(); }

 private:
  std::optional<Duration> timeout_;
  Duration start_ = system_clock().monotonic();
};

/// Moves bytes until every pipe has closed. False if the deadline came first.
Result<bool> exchange(const ProcessSpec& spec, const Deadline& deadline, Feed& in, Drain& out,
                      Drain& err) {
  while (in.pipe.is_open() || out.pipe.is_open() || err.pipe.is_open()) {
    if (deadline.passed()) return false;

    const auto wait = std::min<Duration>(deadline.left().value_or(1h), 1h);
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    pollfd ready[] = {{in.pipe.get(), POLLOUT}, {out.pipe.get(), POLLIN}, {err.pipe.get(), POLLIN}};
    if (::poll(ready, 3, static_cast<int>(millis)) < 0 && errno != EINTR) return last_os_error();

    if (ready[0].revents) in.write();
    if (ready[1].revents) out.read(spec);
    if (ready[2].revents) err.read(spec);
  }
  return true;
}

/// Collects the child's status. Gives nothing if it is still running after `timeout`.
Result<std::optional<ExitStatus>> reap(pid_t pid, std::optional<Duration> timeout) {
  int status = 0;
  const bool ended = TRY(poll_until(system_clock(), {2ms, timeout}, [&]() -> Result<bool> {
    const pid_t reaped = ::waitpid(pid, &status, timeout ? WNOHANG : 0);
    if (reaped < 0 && errno != EINTR) return last_os_error();
    return reaped == pid;
  }));

  if (!ended) return std::nullopt;
  if (WIFEXITED(status)) return ExitStatus{.code = WEXITSTATUS(status)};
  return ExitStatus{.signal = WTERMSIG(status)};
}

Result<ProcessOutput> watch(pid_t pid, const ProcessSpec& spec, Feed& in, Drain& out, Drain& err) {
  const Deadline deadline(spec.timeout);
  const auto drained = exchange(spec, deadline, in, out, err);

  std::optional<ExitStatus> status;
  if (drained.value_or(false)) status = TRY(reap(pid, deadline.left()));
  const bool cut_short = !status;
  if (cut_short) {
    ::kill(pid, SIGKILL);
    status = TRY(reap(pid, std::nullopt));
    out.finish(spec);
    err.finish(spec);
  }
  TRY(drained);
  return ProcessOutput{*status, std::move(out.bytes), std::move(err.bytes), cut_short};
}

}  // namespace

std::string ExitStatus::to_string() const {
  if (code) return fmt::format("exit status: {}", *code);

  const auto name = signal_name(signal.value_or(0));
  if (name.empty()) return fmt::format("signal: {}", signal.value_or(0));
  return fmt::format("signal: {} ({})", *signal, name);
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

  const pid_t pid = TRY(launcher.launch(spec));
  auto output = watch(pid, spec, in, out, err);
  if (!output) return Error::of(WatchFailed{}, output.error().message());
  return output;
}

Result<> spawn_detached(const std::vector<std::string>& argv) {
  Launcher launcher;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) launcher.null_device(fd);
  TRY(launcher.launch({.argv = argv}));
  return {};
}

}  // namespace corvel
