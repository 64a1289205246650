/*
 * Sends text to the two standard descriptors, one whole write at a time under a single mutex. The
 * line printers and both streams end in `print_raw` or `eprint_raw`. A failed write to standard
 * output is not reported where it happens but kept in shared state, and `check_output_written`
 * turns it into an error, so it has to be called after the last output.
 */
#include "corvel-cli-core/print.hpp"

#include <mutex>
#include <ostream>
#include <streambuf>

#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/lasting.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/format.hpp"

namespace corvel::cli {
namespace {

std::mutex writing;
// Guarded by `writing`, like the descriptors themselves.
constinit Lasting<std::optional<Error>> output_failure;

/// Holds nothing back: what is put in is written before the call returns.
class PrintingBuffer : public std::streambuf {
 public:
  explicit PrintingBuffer(void (*print)(std::string_view)) : print_(print) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    print_(std::string_view(text, static_cast<size_t>(size)));
    // Reports full success even if the write failed, so the stream does not go bad; for standard
    // output the failure is kept in `output_failure`.
    return size;
  }

  int_type overflow(int_type c) override {
    // An end-of-file argument carries no character, so nothing is printed and a value other than
    // eof signals success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    print_(std::string_view(&byte, 1));
    return c;
  }

 private:
  void (*print_)(std::string_view);
};

std::string scrubbed_lines(std::string_view text) {
  std::string safe;
  for (auto line : lines(text)) safe += scrub(line) + '\n';
  return safe;
}

}  // namespace

void print_raw(std::string_view text) {
  const std::lock_guard lock(writing);
  // A later failure replaces an earlier one, but a later success does not clear it.
  if (auto written = write_all(STDOUT_FILENO, text); !written) *output_failure = written.error();
}

void eprint_raw(std::string_view text) {
  const std::lock_guard lock(writing);
  write_all(STDERR_FILENO, text).ignore();
}

void print_lines(std::string_view text) {
  print_raw(scrubbed_lines(text));
}

// Made on first use, so that a command that never asks for one builds none.
std::ostream& output_stream() {
  // Constructed before the stream that points at it, and so destroyed after it.
  static PrintingBuffer buffer(print_raw);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& error_stream() {
  static PrintingBuffer buffer(eprint_raw);
  static std::ostream stream(&buffer);
  return stream;
}

std::string detail::scrubbed_line(fmt::string_view format, fmt::format_args args) {
  // Scrubs after formatting, so the arguments are covered too; the line feed is added last so that
  // it stays a real one.
  return scrub(fmt::vformat(format, args)) + '\n';
}

Result<> check_output_written() {
  const std::lock_guard lock(writing);
  if (const auto& failure = *output_failure) return failure->context("write to standard output");
  return {};
}

}  // namespace corvel::cli
