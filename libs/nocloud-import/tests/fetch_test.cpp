/*
 * Points standard error at a file around one call of progress() and reads back what a terminal
 * would have received: ESC, BEL and U+202E each become a single question mark, while the rest
 * passes through.
 */
#include "nocloud-import/fetch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "corvel-base/file.hpp"

namespace corvel::nocloud {
namespace {

TEST(Progress, ScrubsWhatAServerSent) {
  const auto dir = *TempDir::create();
  const auto path = dir.path() / "stderr";
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ::dup2(file, STDERR_FILENO);
  progress("Fetching {}\n", "https://x.example/\x1b]0;owned\x07\u202edisk");
  ::dup2(saved, STDERR_FILENO);
  ::close(file);
  ::close(saved);
  EXPECT_EQ(*read_file(path), "Fetching https://x.example/?]0;owned??disk\n");
}

}  // namespace
}  // namespace corvel::nocloud
