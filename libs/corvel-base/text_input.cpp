/*
 * Reads a file or standard input up to a byte limit and passes the bytes through one UTF-8 check;
 * a read error returns before that check.
 */
#include "corvel-base/text_input.hpp"

#include <unistd.h>

#include "corvel-base/unicode.hpp"

namespace corvel {

Result<std::string> as_text(std::string bytes) {
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Result<std::string> read_text(const Path& path, size_t limit) {
  return as_text(TRY(read_file(path, limit)));
}

Result<std::string> read_stdin_text(size_t limit) {
  return as_text(TRY(read_all(STDIN_FILENO, limit)));
}

}  // namespace corvel
