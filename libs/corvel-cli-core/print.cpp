#include "corvel-cli-core/print.hpp"

#include <mutex>

#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/lasting.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/format.hpp"

namespace corvel::cli {
namespace {

std::mutex writing;
constinit Lasting<std::optional<Error>> output_failure;

std::string scrubbed_lines(std::string_view text) {
  std::string safe;
  for (auto line : lines(text)) safe += scrub(line) + '\n';
  return safe;
}

}  // namespace

void print_raw(std::string_view text) {
  const std::lock_guard lock(writing);
  if (auto written = write_all(STDOUT_FILENO, text); !written) *output_failure = written.error();
}

void eprint_raw(std::string_view text) {
  const std::lock_guard lock(writing);
  write_all(STDERR_FILENO, text).ignore();
}

void print_lines(std::string_view text) {
  print_raw(scrubbed_lines(text));
}

std::string detail::scrubbed_line(fmt::string_view format, fmt::format_args args) {
  return scrub(fmt::vformat(format, args)) + '\n';
}

Result<> check_output_written() {
  const std::lock_guard lock(writing);
  if (const auto& failure = *output_failure) return failure->context("write to standard output");
  return {};
}

}  // namespace corvel::cli
