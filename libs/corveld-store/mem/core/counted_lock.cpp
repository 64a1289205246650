#include "corveld-store/mem/core/counted_lock.hpp"

#include <algorithm>
#include <chrono>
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

// How long the next one spins without seeing a release before it takes the holder to be long or
// off its core, and sleeps until its turn. Far longer than an operation on a few records.
constexpr auto STALL = std::chrono::microseconds(200);

// A place in the line: the requests that asked before a ticket, or that are done in `done_`. A
// carry out of the lower half puts every place after it one further on; a turn is still found
// exactly, as the release that gives it leaves `done_` equal to the ticket, and only the early
// wake-up of a waiter that sleeps further back may miss once, which then sleeps until its turn.
uint32_t place_of(uint64_t tickets) {
  return static_cast<uint32_t>(tickets >> 32) + static_cast<uint32_t>(tickets);
}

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
  // The writers before it are done: the lower halves agree.
  const auto turn = [ticket](uint64_t done) {
    return static_cast<uint32_t>(ticket) == static_cast<uint32_t>(done);
  };
  if (!turn(done_.load(std::memory_order_seq_cst))) wait_turn(ticket, true, turn);
  // A reader after this one, with no writer between, has its turn now too, and may have gone to
  // sleep before the release that gave it: readers of one turn wake each other down the line.
  if (sleeping_.load(std::memory_order_seq_cst) != 0) wake(place_of(ticket) + 1, true);
}

void FairLock::lock() {
  note_held();
  requests_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t ticket = asked_.fetch_add(WRITER, std::memory_order_relaxed);
  // Everyone before it is done: the words agree.
  const auto turn = [ticket](uint64_t done) { return done == ticket; };
  if (!turn(done_.load(std::memory_order_seq_cst))) wait_turn(ticket, false, turn);
}

void FairLock::unlock_shared() {
  note_released();
  finish(READER);
}

void FairLock::unlock() {
  note_released();
  finish(WRITER);
}

// Only the next one spins, pausing between its reads of `done_`: every other waiter sleeps until it
// is next. More spinners hand over quicker on an idle machine, but on a busy one they take the
// cores that the holder and the next one need: eight threads that all spun took forty to a
// hundred times as long as behind a mutex when other programs kept the cores busy, and thirty
// threads on fifteen cores thirty times. A waiter counts itself in
// `queued_` only once it goes to sleep, so that a hand-off caught while spinning costs no write
// to a line of its own.
template <class Turn>
void FairLock::wait_turn(uint64_t ticket, bool reader, Turn turn) {
  const uint32_t place = place_of(ticket);
  const auto ahead = [place](uint64_t done) { return place - place_of(done); };
  uint64_t seen = done_.load(std::memory_order_seq_cst);
  auto moved = std::chrono::steady_clock::now();
  bool queued = false;
  while (!turn(seen)) {
    const bool next = ahead(seen) <= 1;
    if (!next || std::chrono::steady_clock::now() - moved > STALL) {
      if (!queued) {
        // Released, so that whoever sees this waiter counted also sees its ticket taken.
        queued_.fetch_add(1, std::memory_order_release);
        queued = true;
      }
      // One further back sleeps until it is next; the next one, stalled, until its turn.
      sleep(slot_of(place), reader,
            [&](uint64_t done) { return !turn(done) && (next || ahead(done) > 1); });
      moved = std::chrono::steady_clock::now();
    } else {
      for (int i = 0; i < 2; ++i) pause();
    }
    const uint64_t now = done_.load(std::memory_order_seq_cst);
    if (now != seen) {
      seen = now;
      moved = std::chrono::steady_clock::now();
    }
  }
  if (queued) queued_.fetch_sub(1, std::memory_order_relaxed);
}

// The sleeper counts itself in `sleeping_` and in its slot, then reads the slot's wakes, then
// `done_`; a release adds to `done_`, then reads `sleeping_` and the slot's sleepers, and bumps
// the wakes if it finds any (a reader that got its turn reads `done_` and does the same). All in
// one order, so either the sleeper sees the release in `done_`, or the release sees the sleeper
// and bumps the wakes after the sleeper read them, and the wait returns at once or is woken.
template <class Asleep>
void FairLock::sleep(Slot& slot, bool reader, Asleep asleep) {
  sleeping_.fetch_add(1, std::memory_order_seq_cst);
  slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
  if (reader) slot.readers.fetch_add(1, std::memory_order_seq_cst);
  while (true) {
    const uint32_t wakes = slot.wakes.load(std::memory_order_seq_cst);
    if (!asleep(done_.load(std::memory_order_seq_cst))) break;
    slot.wakes.wait(wakes, std::memory_order_seq_cst);
  }
  if (reader) slot.readers.fetch_sub(1, std::memory_order_relaxed);
  slot.sleepers.fetch_sub(1, std::memory_order_relaxed);
  sleeping_.fetch_sub(1, std::memory_order_relaxed);
}

// Each release moves every waiter one place nearer: the next place may have its turn now, and
// the one after it is next, to spin while the next one holds.
void FairLock::finish(uint64_t ticket) {
  const uint64_t done = done_.fetch_add(ticket, std::memory_order_seq_cst) + ticket;
  if (sleeping_.load(std::memory_order_seq_cst) == 0) return;
  const uint32_t next = place_of(done);
  wake(next);
  wake(next + 1);
}

void FairLock::wake(uint32_t place, bool readers_only) {
  Slot& slot = slot_of(place);
  const auto& sleeping = readers_only ? slot.readers : slot.sleepers;
  if (sleeping.load(std::memory_order_seq_cst) == 0) return;
  slot.wakes.fetch_add(1, std::memory_order_seq_cst);
  slot.wakes.notify_all();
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
