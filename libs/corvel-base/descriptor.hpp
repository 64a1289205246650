// An owned file descriptor, and reads and writes that finish their job.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corvel-base/result.hpp"

namespace corvel {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

/// What a read of a whole input takes unless its purpose asks for less. No input of this program
/// comes near it; an endless one (a device, a pipe that never closes) is cut off here.
inline constexpr size_t LARGEST_INPUT = 64 << 20;

/// Another descriptor of the same open file, never inherited by a child process.
Result<Descriptor> duplicate(const Descriptor& file);

/// Reads to the end of input, and fails past `limit` bytes.
Result<std::string> read_all(int fd, size_t limit = LARGEST_INPUT);

/// One read of at most `size` bytes; 0 at the end of input.
Result<size_t> read_some(int fd, char* buffer, size_t size);

Result<> write_all(int fd, std::string_view bytes);

/// While one lives, this thread's writes to a closed pipe or socket fail with EPIPE instead of
/// ending the program.
class SigpipeGuard {
 public:
  SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  ~SigpipeGuard();

 private:
  bool was_blocked_;
};

}  // namespace corvel
