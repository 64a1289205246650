// A line on standard error that shows how far a long copy has come. It draws only on a terminal,
// at most ten times a second, and so costs nothing in a pipe or a log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel::nocloud {

/// A template of literal text and fields in braces: {elapsed_precise}, {bar:40.cyan/blue},
/// {bytes:>10}, {total_bytes:<10}, {bytes_per_sec}, {eta} and {spinner}.
class ProgressStyle {
 public:
  /// Fails on a field that is not one of these, or on an unclosed brace.
  static Result<ProgressStyle> with_template(std::string_view text);
  static ProgressStyle default_bar();
  static ProgressStyle default_spinner();

  /// The line for `done` of `total` bytes (total unknown for a spinner) after `elapsed`.
  std::string render(uint64_t done, std::optional<uint64_t> total, Duration elapsed,
                     size_t tick) const;

 private:
  explicit ProgressStyle(std::string text) : template_(std::move(text)) {}
  std::string template_;
};

/// For a bar of known length: the label, the elapsed time, the bar, bytes done of total, the rate
/// and the time left.
ProgressStyle byte_progress_style(std::string_view label);
/// For a stream of unknown length.
ProgressStyle spinner_progress_style(std::string_view label);

class ProgressBar {
 public:
  ProgressBar(std::optional<uint64_t> total, ProgressStyle style);
  /// Never draws.
  static ProgressBar hidden();

  void inc(uint64_t bytes);
  uint64_t position() const { return position_; }
  /// Draws the last state and ends the line.
  void finish();

 private:
  void draw(bool force);

  std::optional<uint64_t> total_;
  ProgressStyle style_;
  bool visible_;
  uint64_t position_ = 0;
  Time started_ = Time::now();
  Time drawn_;
  size_t tick_ = 0;
};

/// "1.50 GiB": bytes in binary units with two decimals.
std::string human_bytes(uint64_t bytes);

}  // namespace corvel::nocloud
