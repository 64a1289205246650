// Log events on standard error, each under a target that a filter can single out.
//
//   constexpr Logger LOG{"corveladm::session"};
//   LOG.debug("refreshing the token for {}", endpoint);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel {

enum class LogLevel { Off, Error, Warn, Info, Debug, Trace };

/// Which events are written: "warn,host_resources=info". A directive is a level, a target prefix
/// (all its events), or `prefix=level`; the longest prefix that matches a target decides.
class LogFilter {
 public:
  static Result<LogFilter> parse(std::string_view text);
  bool allows(std::string_view target, LogLevel level) const;

 private:
  struct Directive {
    std::string prefix;
    LogLevel level;
  };
  std::vector<Directive> directives_;
};

/// Starts logging with the filter in the environment variable, or with `fallback` when that is
/// unset or malformed. Call it before any thread starts; until then nothing is logged.
void init_logging(const char* variable, std::string_view fallback);

/// Starts logging with this filter, which no variable changes: for a service whose log is its
/// record.
void init_fixed_logging(std::string_view filter);

struct Logger {
  std::string_view target;

  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::Error, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::Warn, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::Info, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    write(LogLevel::Debug, format, fmt::make_format_args(args...));
  }

  /// For an event whose arguments cost something to make.
  bool enabled(LogLevel level) const;

  void write(LogLevel level, fmt::string_view format, fmt::format_args args) const;
};

}  // namespace corvel
