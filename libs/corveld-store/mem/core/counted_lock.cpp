#include "corveld-store/mem/core/counted_lock.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace corvel::store::mem {
namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How many pauses a waiter may spend without seeing the line move before it yields its core, and
// how many yields before it sleeps.
constexpr int SPINS = 16;
constexpr int YIELDS = 16;

#ifndef NDEBUG
thread_local std::vector<const FairLock*> held_here;
#endif

}  // namespace

// Why the counters give the order: a ticket is the sum of everyone who asked before it, readers
// times 2^32 plus writers, modulo 2^64, and `done_` is the same sum over those who have released.
// Nobody who asked later can be done before a writer is, so when a writer waits, `done_` counts
// a part of those before it; far fewer than 2^32 requests wait or hold at once, so the words
// agree only when none is missing. A reader likewise waits only for the writers before it, and a
// writer after it cannot be done before it, so the lower halves agree only when those writers
// are done. A carry out of the lower half lands in both words alike.

void FairLock::lock_shared() {
  note_held();
  requests_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t ticket = asked_.fetch_add(READER, std::memory_order_relaxed);
  // The writers ahead, in the lower halves.
  wait_turn([ticket](uint64_t done) -> uint32_t {
    return static_cast<uint32_t>(ticket) - static_cast<uint32_t>(done);
  });
}

void FairLock::lock() {
  note_held();
  requests_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t ticket = asked_.fetch_add(WRITER, std::memory_order_relaxed);
  // Everyone ahead: the readers in the upper half of the gap, the writers in the lower.
  wait_turn([ticket](uint64_t done) -> uint32_t {
    const uint64_t gap = ticket - done;
    if (gap == 0) return 0;
    return std::max(1U, static_cast<uint32_t>(gap >> 32) + static_cast<uint32_t>(gap));
  });
}

void FairLock::unlock_shared() {
  note_released();
  finish(READER);
}

void FairLock::unlock() {
  note_released();
  finish(WRITER);
}

// A waiter far from its turn pauses longer between its reads of `done_`, which leaves the line to
// the releases that move it. It counts itself in `queued_` only once it stops spinning, so that a
// hand-off caught while spinning costs no write to a line of its own.
template <class Ahead>
void FairLock::wait_turn(Ahead ahead) {
  uint64_t seen = done_.load(std::memory_order_acquire);
  int spun = 0;
  int yields = 0;
  bool queued = false;
  while (const uint32_t before = ahead(seen)) {
    if (spun < SPINS) {
      // Two pauses for each request ahead: one did a little worse under eight threads.
      const int pauses = static_cast<int>(std::min<uint32_t>(2 * before, SPINS));
      for (int i = 0; i < pauses; ++i) pause();
      spun += pauses;
    } else {
      if (!queued) {
        // Released, so that whoever sees this waiter counted also sees its ticket taken.
        queued_.fetch_add(1, std::memory_order_release);
        queued = true;
      }
      if (yields < YIELDS) {
        std::this_thread::yield();
        ++yields;
      } else {
        sleep_until_turn([&ahead](uint64_t done) { return ahead(done) == 0; });
        break;
      }
    }
    const uint64_t now = done_.load(std::memory_order_acquire);
    if (now != seen) {
      seen = now;
      spun = yields = 0;
    }
  }
  if (queued) queued_.fetch_sub(1, std::memory_order_relaxed);
}

// The sleeper counts itself, then reads `releases_`, then `done_`; a release adds to `done_`, then
// reads the sleepers, and bumps `releases_` if it finds any. All in one order, so either the
// sleeper sees the release in `done_`, or the release sees the sleeper and bumps `releases_` after
// the sleeper read it, and the wait returns at once or is woken.
void FairLock::sleep_until_turn(auto turn) {
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (true) {
    const uint32_t release = releases_.load(std::memory_order_seq_cst);
    if (turn(done_.load(std::memory_order_seq_cst))) break;
    releases_.wait(release, std::memory_order_seq_cst);
  }
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void FairLock::finish(uint64_t ticket) {
  done_.fetch_add(ticket, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  releases_.fetch_add(1, std::memory_order_seq_cst);
  releases_.notify_all();
}

void FairLock::note_held() {
#ifndef NDEBUG
  if (std::ranges::find(held_here, this) != held_here.end()) {
    std::fputs("store lock taken again by the thread that holds it: it would never be granted\n",
               stderr);
    std::abort();
  }
  held_here.push_back(this);
#endif
}

void FairLock::note_released() {
#ifndef NDEBUG
  if (const auto at = std::ranges::find(held_here, this); at != held_here.end()) {
    held_here.erase(at);
  }
#endif
}

}  // namespace corvel::store::mem
