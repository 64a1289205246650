// Times the in-memory store from outside: `read N` and `write N` run N uncontended operations
// (`job_queue_seq`, and `delete_audit_outbox` of an entry that is not there); `mixed N` runs N
// operations on each of eight threads, one write in eight, and `mixed-mutex N` the same bodies
// on the same state behind a `std::mutex`, the peer that the store's lock is held against;
// `jobs N THREADS` has each thread queue N jobs by `enqueue_job_with_id` and read each back by
// `get_job`, and `jobs-mutex N THREADS` runs the same bodies on the same state behind the mutex;
// `page N` cuts N pages of 100 from the middle of 100,000 infra zones; `claim N JOBS` makes N
// claims, each of the oldest of JOBS pending jobs. With `--setup-only` each builds its store and
// stops, which is what the operations' own time is measured against.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/number.hpp"
#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/routines/queue_job.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::bench {
namespace {

using store::mem::Inner;
using store::mem::MemStore;

constexpr int THREADS = 8;
constexpr uint64_t ZONES = 100'000;

Uuid numbered(uint64_t n) {
  Uuid id;
  for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<uint8_t>(n >> (8 * i));
  id.bytes[0] = 1;
  return id;
}

Result<> one(MemStore& store, bool write) {
  if (write) return store.audit().delete_audit_outbox(numbered(0));
  TRY(store.jobs().job_queue_seq());
  return {};
}

Result<> uncontended(uint64_t count, bool write, bool setup_only) {
  MemStore store;
  if (setup_only) return {};
  for (uint64_t i = 0; i < count; ++i) TRY(one(store, write));
  fmt::print("{} {}\n", count, write ? "writes" : "reads");
  return {};
}

/// Runs `operation(write)` `count` times on each of eight threads, one write in eight, the
/// threads starting together.
template <class Operation>
Result<> on_eight_threads(uint64_t count, Operation operation) {
  std::vector<std::thread> threads;
  std::atomic<int> ready = 0;
  std::atomic<uint64_t> failed = 0;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < THREADS) std::this_thread::yield();
      for (uint64_t i = 0; i < count; ++i) {
        if (!operation((i + static_cast<uint64_t>(t)) % 8 == 0)) ++failed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (failed != 0) return fail("{} operations failed", failed.load());
  fmt::print("{} operations on {} threads\n", count * THREADS, THREADS);
  return {};
}

Result<> mixed(uint64_t count, bool setup_only) {
  MemStore store;
  if (setup_only) return {};
  return on_eight_threads(count, [&](bool write) { return one(store, write); });
}

/// The store's state behind a plain mutex, running what the store's two operations run.
Result<> mixed_mutex(uint64_t count, bool setup_only) {
  store::mem::MapSeeds seeds(random_bytes);
  Inner inner(seeds);
  std::mutex mutex;
  if (setup_only) return {};
  return on_eight_threads(count, [&](bool write) -> Result<> {
    const std::scoped_lock lock(mutex);
    if (write) {
      inner.control->audit_outbox.erase(numbered(0));
    } else {
      [[maybe_unused]] volatile uint64_t seq = inner.control->job_queue_seq;
    }
    return {};
  });
}

/// Runs `pair(thread, i)` for each i below `count` on each of `threads` threads, started
/// together.
template <class Pair>
Result<> on_threads(uint64_t count, uint64_t threads, Pair pair) {
  std::vector<std::thread> running;
  std::atomic<uint64_t> ready = 0;
  std::atomic<uint64_t> failed = 0;
  for (uint64_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      for (uint64_t i = 0; i < count; ++i) {
        if (!pair(t, i)) ++failed;
      }
    });
  }
  for (auto& thread : running) thread.join();
  if (failed != 0) return fail("{} pairs failed", failed.load());
  fmt::print("{} jobs queued and read on {} threads\n", count * threads, threads);
  return {};
}

store::NewJob start_of(uint64_t thread, uint64_t i) {
  return {.kind = store::JobKind::Start{.instance_id = numbered(thread << 32 | i)}};
}

/// Each pair queues a job of its own and reads it back through the store's operations.
Result<> jobs(uint64_t count, uint64_t threads, bool setup_only) {
  MemStore store;
  if (setup_only) return {};
  return on_threads(count, threads, [&](uint64_t thread, uint64_t i) -> Result<> {
    const Uuid id = numbered(thread << 32 | i);
    TRY(store.jobs().enqueue_job_with_id(id, start_of(thread, i)));
    const store::ProvisioningJob job = TRY(store.jobs().get_job(id));
    if (job.id != id) return fail("another job read back");
    return {};
  });
}

/// The same bodies on the store's state behind a plain mutex, the time read under it as the
/// store reads it.
Result<> jobs_mutex(uint64_t count, uint64_t threads, bool setup_only) {
  store::mem::MapSeeds seeds(random_bytes);
  Inner inner(seeds);
  std::mutex mutex;
  Clock& clock = system_clock();
  if (setup_only) return {};
  return on_threads(count, threads, [&](uint64_t thread, uint64_t i) -> Result<> {
    const Uuid id = numbered(thread << 32 | i);
    store::NewJob job = start_of(thread, i);
    {
      const std::scoped_lock lock(mutex);
      TRY(store::mem::queue_job(inner, id, std::move(job), clock.now()));
    }
    const std::scoped_lock lock(mutex);
    const store::ProvisioningJob read = *TRY(store::mem::stored(inner.control->jobs, id));
    if (read.id != id) return fail("another job read back");
    return {};
  });
}

Result<> pages(uint64_t count, bool setup_only) {
  MemStore store;
  store.seed([](Inner& inner) {
    for (uint64_t i = 0; i < ZONES; ++i) {
      const Uuid id = numbered(i * 7919 % ZONES);  // filed out of order
      (void)inner.infra->infra_zones.put(id, {.id = id, .alias = fmt::format("zone{}", i)});
    }
  });
  if (setup_only) return {};
  const Uuid middle = numbered(ZONES / 2);
  size_t listed = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const auto page =
        store.frame().look(store::mem::reads("list_infra_zones_page"),
                           [&](const Inner& inner) -> Result<store::Page<store::InfraZone>> {
                             return store::mem::index_page<store::InfraZone>(
                                 inner.infra->infra_zones, middle, 100, store::mem::MAX_PAGE);
                           });
    listed += TRY(page).items.size();
  }
  fmt::print("{} zones listed\n", listed);
  return {};
}

Result<> claims(uint64_t count, uint64_t jobs, bool setup_only) {
  if (count > jobs) return fail("{} claims of {} jobs", count, jobs);
  MemStore store;
  store.seed([&](Inner& inner) {
    for (uint64_t i = 0; i < jobs; ++i) {
      const store::NewJob job{.kind = store::JobKind::Start{.instance_id = numbered(i)}};
      (void)store::mem::queue_job(inner, numbered(i), job, Time{});
    }
  });
  if (setup_only) return {};
  const auto any = [](const store::JobKind&) { return true; };
  uint64_t claimed = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (TRY(store.jobs().claim_next_job_of("bench", std::nullopt, any))) ++claimed;
  }
  fmt::print("{} of {} jobs claimed\n", claimed, jobs);
  return {};
}

Result<> run(int argc, char** argv) {
  const auto usage = [] {
    return fail(
        "usage: bench-store read|write|mixed|mixed-mutex|page N | claim|jobs|jobs-mutex N M "
        "[--setup-only]");
  };
  if (argc < 3) return usage();
  const std::string_view what = argv[1];
  const auto count = TRY(parse_int<uint64_t>(argv[2]));
  const bool two = what == "claim" || what == "jobs" || what == "jobs-mutex";
  const int words = two ? 4 : 3;
  if (argc < words) return usage();
  const bool setup_only = argc > words && std::strcmp(argv[words], "--setup-only") == 0;
  if (what == "read") return uncontended(count, false, setup_only);
  if (what == "write") return uncontended(count, true, setup_only);
  if (what == "mixed") return mixed(count, setup_only);
  if (what == "mixed-mutex") return mixed_mutex(count, setup_only);
  if (what == "page") return pages(count, setup_only);
  if (what == "claim") return claims(count, TRY(parse_int<uint64_t>(argv[3])), setup_only);
  if (what == "jobs") return jobs(count, TRY(parse_int<uint64_t>(argv[3])), setup_only);
  if (what == "jobs-mutex") return jobs_mutex(count, TRY(parse_int<uint64_t>(argv[3])), setup_only);
  return fail("there is no case {}", what);
}

}  // namespace
}  // namespace corvel::bench

int main(int argc, char** argv) {
  const corvel::Result<> outcome = corvel::bench::run(argc, argv);
  if (!outcome) fmt::print(stderr, "{}\n", outcome.error().joined());
  return outcome ? 0 : 1;
}
