#include "nocloud-import/progress_bar.hpp"

#include <array>

#include <unistd.h>

#include "corvel-base/format.hpp"
#include "corvel-base/text.hpp"

namespace corvel::nocloud {
namespace {

constexpr std::array<std::string_view, 29> SPINNER = {
    "⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲", "⠴", "⠤", "⠄", "⠄", "⠤",
    "⠠", "⠠", "⠤", "⠦", "⠖", "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈"};
constexpr std::string_view CYAN = "\x1b[36m", BLUE = "\x1b[34m", RESET = "\x1b[0m";
constexpr auto REDRAW = std::chrono::milliseconds(100);

struct Field {
  std::string_view key;
  std::string_view spec;  ///< after ":", if any
};

std::optional<Field> field_of(std::string_view inside) {
  const auto halves = split_once(inside, ":");
  Field field{halves ? halves->first : inside, halves ? halves->second : ""};
  constexpr std::string_view KNOWN[] = {"elapsed_precise", "bar", "bytes",  "total_bytes",
                                        "bytes_per_sec",   "eta", "spinner"};
  for (const auto known : KNOWN) {
    if (field.key == known) return field;
  }
  return std::nullopt;
}

std::string clock_of(int64_t seconds) {
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

/// ">10" right-aligns in 10 columns, "<10" left-aligns.
std::string aligned(std::string text, std::string_view spec) {
  if (spec.size() < 2) return text;
  const auto width = std::stoul(std::string(spec.substr(1)));
  if (text.size() >= width) return text;
  const std::string pad(width - text.size(), ' ');
  return spec.front() == '>' ? pad + text : text + pad;
}

std::string bar_of(std::string_view spec, uint64_t done, std::optional<uint64_t> total) {
  const auto dot = spec.find('.');
  const size_t width = std::stoul(std::string(spec.substr(0, dot)));
  const size_t filled = total && *total > 0 ? static_cast<size_t>(done * width / *total) : 0;
  std::string bar(CYAN);
  for (size_t i = 0; i < width; ++i) {
    if (i == filled) bar += fmt::format("{}{}", RESET, BLUE);
    bar += i < filled ? "█" : "░";
  }
  return bar + std::string(RESET);
}

}  // namespace

std::string human_bytes(uint64_t bytes) {
  constexpr std::string_view UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  auto value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(UNITS)) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return fmt::format("{} B", bytes);
  return fmt::format("{:.2f} {}", value, UNITS[unit]);
}

Result<ProgressStyle> ProgressStyle::with_template(std::string_view text) {
  for (size_t at = 0; (at = text.find('{', at)) != std::string_view::npos;) {
    const auto end = text.find('}', at);
    if (end == std::string_view::npos) return fail("unclosed brace in progress template");
    const auto inside = text.substr(at + 1, end - at - 1);
    if (!field_of(inside)) return fail("unknown progress field {}", inside);
    at = end + 1;
  }
  return ProgressStyle(std::string(text));
}

ProgressStyle ProgressStyle::default_bar() {
  return ProgressStyle("{bar:40} {bytes}/{total_bytes}");
}
ProgressStyle ProgressStyle::default_spinner() {
  return ProgressStyle("{spinner} {bytes}");
}

std::string ProgressStyle::render(uint64_t done, std::optional<uint64_t> total, Duration elapsed,
                                  size_t tick) const {
  const auto seconds = std::max<int64_t>(whole_seconds(elapsed), 0);
  const double elapsed_seconds = std::chrono::duration<double>(elapsed).count();
  const uint64_t rate =
      elapsed_seconds > 0 ? static_cast<uint64_t>(static_cast<double>(done) / elapsed_seconds) : 0;
  std::string line;
  std::string_view rest = template_;
  while (!rest.empty()) {
    const auto open = rest.find('{');
    line += rest.substr(0, open);
    if (open == std::string_view::npos) break;
    const auto close = rest.find('}', open);
    const auto field = *field_of(rest.substr(open + 1, close - open - 1));
    rest.remove_prefix(close + 1);
    if (field.key == "elapsed_precise") line += clock_of(seconds);
    if (field.key == "bar") line += bar_of(field.spec, done, total);
    if (field.key == "bytes") line += aligned(human_bytes(done), field.spec);
    if (field.key == "total_bytes") line += aligned(human_bytes(total.value_or(done)), field.spec);
    if (field.key == "bytes_per_sec") line += human_bytes(rate) + "/s";
    if (field.key == "eta") {
      const uint64_t left = total && *total > done ? *total - done : 0;
      line += rate > 0 ? fmt::format("{}s", left / rate) : "0s";
    }
    if (field.key == "spinner") line += SPINNER[tick % SPINNER.size()];
  }
  return line;
}

ProgressStyle byte_progress_style(std::string_view label) {
  auto style = ProgressStyle::with_template(
      fmt::format("{} [{{elapsed_precise}}] {{bar:40.cyan/blue}} {{bytes:>10}}/{{total_bytes:<10}} "
                  "({{bytes_per_sec}}, ETA {{eta}})",
                  label));
  return style ? *std::move(style) : ProgressStyle::default_bar();
}

ProgressStyle spinner_progress_style(std::string_view label) {
  auto style = ProgressStyle::with_template(
      fmt::format("{} [{{elapsed_precise}}] {{spinner}} {{bytes}} ({{bytes_per_sec}})", label));
  return style ? *std::move(style) : ProgressStyle::default_spinner();
}

ProgressBar::ProgressBar(std::optional<uint64_t> total, ProgressStyle style)
    : total_(total), style_(std::move(style)), visible_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar ProgressBar::hidden() {
  ProgressBar bar(std::nullopt, ProgressStyle::default_spinner());
  bar.visible_ = false;
  return bar;
}

void ProgressBar::inc(uint64_t bytes) {
  position_ += bytes;
  draw(false);
}

void ProgressBar::finish() {
  draw(true);
  if (visible_) fmt::print(stderr, "\n");
}

void ProgressBar::draw(bool force) {
  if (!visible_) return;
  const auto now = Time::now();
  if (!force && now - drawn_ < REDRAW) return;
  drawn_ = now;
  fmt::print(stderr, "\r\x1b[2K{}", style_.render(position_, total_, now - started_, tick_++));
}

}  // namespace corvel::nocloud
