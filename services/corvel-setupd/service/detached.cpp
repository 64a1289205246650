/*
 * Runs a callable on a named, detached thread, turning the std::system_error that std::thread
 * throws into an error result.
 */
#include "corvel-setupd/service/detached.hpp"

#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace corvel::setupd {

Result<> start_detached(std::string_view name, std::move_only_function<void()> work) {
  try {
    std::thread thread(std::move(work));
    // Linux refuses a thread name longer than 16 bytes with its terminating null.
    const std::string shown(name.substr(0, 15));
    ::pthread_setname_np(thread.native_handle(), shown.c_str());
    thread.detach();
    return {};
  } catch (const std::system_error& failed) {
    return fail("start a thread: {}", failed.what());
  }
}

}  // namespace corvel::setupd
