/*
 * Decides by target and level which log events pass, and writes those to standard error through
 * spdlog. An init function parses directives into one process-wide filter and settles the use of
 * colour; `Logger` consults both when it writes. They are assigned without a lock, so
 * initialisation belongs before other threads log.
 */
#include "corvel-base/log.hpp"

#include <algorithm>
#include <optional>

#include <unistd.h>

// spdlog is compiled into this file, which spares every command the loading of one more library.
#define SPDLOG_FMT_EXTERNAL
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/lasting.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel {
namespace {

/// In the order of `LogLevel`.
constexpr std::string_view LEVEL_NAMES[] = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
// Terminal colour codes, indexed like `LEVEL_NAMES`: INFO is at 3 in both and prints in 32, green.
constexpr int LEVEL_COLOURS[] = {0, 31, 33, 32, 34, 35};

constinit Lasting<LogFilter> active_filter;
bool coloured = false;

// The position in the table is the level: "debug" becomes "DEBUG", found at 4. Reordering the
// names would change their meaning.
std::optional<LogLevel> level_named(std::string_view name) {
  const auto found = std::ranges::find(LEVEL_NAMES, ascii_upper(name));
  if (found == std::end(LEVEL_NAMES)) return std::nullopt;
  return static_cast<LogLevel>(found - LEVEL_NAMES);
}

bool is_target(std::string_view text) {
  return !text.empty() &&
         all_bytes(text, [](char c) { return is_alnum(c) || c == '_' || c == ':' || c == '-'; });
}

spdlog::logger& standard_error() {
  static spdlog::logger logger = [] {
    spdlog::logger made("", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    // Prints the message alone, since `Logger::write` builds the label and target itself.
    made.set_pattern("%v");
    return made;
  }();
  return logger;
}

}  // namespace

Result<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  for (auto piece : split(text, ",")) {
    const auto directive = trim(piece);
    if (directive.empty()) continue;

    // Tried before targets, so a bare "info" sets the level for all targets through the empty
    // prefix.
    if (auto level = level_named(directive)) {
      filter.directives_.push_back({"", *level});
      continue;
    }
    // A target without a level gets everything: "net" means "net=trace".
    const auto [target, level_name] =
        split_once(directive, "=").value_or(Halves{directive, "trace"});
    const auto level = level_named(level_name);
    if (!level || !is_target(target)) return fail("invalid log directive `{}`", directive);
    filter.directives_.push_back({std::string(target), *level});
  }
  return filter;
}

bool LogFilter::allows(std::string_view target, LogLevel level) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (!target.starts_with(directive.prefix)) continue;
    // The longest prefix wins, and among equals the later directive. With "warn,net=debug", the
    // target "net::tcp" gets debug and "disk" gets warn.
    if (!best || directive.prefix.size() >= best->prefix.size()) best = &directive;
  }
  // A higher number is more detailed: INFO (3) passes under DEBUG (4). Without a matching
  // directive nothing passes.
  return best && level <= best->level;
}

void init_logging(const char* variable, std::string_view fallback) {
  auto filter = LogFilter::parse(env_var(variable).value_or(std::string(fallback)));
  // One invalid directive discards the whole variable, not just that piece.
  if (!filter) filter = LogFilter::parse(fallback);
  *active_filter = filter.value_or(LogFilter{});
  coloured = !nonempty_env_var("NO_COLOR");
}

void init_fixed_logging(std::string_view filter) {
  *active_filter = LogFilter::parse(filter).value_or(LogFilter{});
  // A service's standard error is usually its log file, where colours are noise.
  coloured = ::isatty(STDERR_FILENO) == 1 && !nonempty_env_var("NO_COLOR");
}

bool Logger::enabled(LogLevel level) const {
  return active_filter->allows(target, level);
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
  if (!enabled(level)) return;

  const auto index = static_cast<size_t>(level);
  // Padded before colouring, as the escape bytes would count towards the width of 5.
  auto label = fmt::format("{:>5}", LEVEL_NAMES[index]);
  if (coloured) label = fmt::format("\x1b[{}m{}\x1b[0m", LEVEL_COLOURS[index], label);

  // An event may quote what a server sent.
  const auto event = fmt::vformat(format, args);
  standard_error().info("{} {}: {}", label, target, join(lines(event), "\n", scrub));
}

}  // namespace corvel
