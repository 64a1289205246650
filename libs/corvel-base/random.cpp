/*
 * Fills a string with bytes from the system's generator, piece by piece, and aborts if a piece
 * fails.
 */
#include "corvel-base/random.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace corvel {

std::string random_bytes(size_t count) {
  // getentropy refuses more than 256 bytes a call, so 600 are fetched as 256, 256 and 88.
  constexpr size_t MOST_PER_CALL = 256;

  std::string bytes(count, '\0');
  for (size_t done = 0; done < count; done += MOST_PER_CALL) {
    if (getentropy(bytes.data() + done, std::min(count - done, MOST_PER_CALL)) != 0) {
      std::perror("OS CSPRNG unavailable");
      std::abort();
    }
  }
  return bytes;
}

}  // namespace corvel
