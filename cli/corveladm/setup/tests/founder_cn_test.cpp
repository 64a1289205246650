/*
 * Runs the founder CN approval loop against a scripted registry and a manual clock. Each poll
 * takes the next listing, the loop looks for HOST in it, and a claim code found there is sent to
 * approve(). The loop ends on approval, on a failed listing or at the deadline, and its messages
 * collect in `out`.
 */
#include "corveladm/setup/founder_cn.hpp"

#include <deque>
#include <sstream>

#include <gmock/gmock.h>

namespace corveladm::setup {
namespace {

using admin::CnState;

const Uuid HOST = Uuid::parse("44454c4c-3000-1010-8038-b1c04f4b3732").take();
const Uuid OTHER = Uuid::parse("44454c4c-3000-1010-8038-000000000002").take();

admin::CnView cn(Uuid server, CnState state, std::optional<std::string> code = std::nullopt) {
  admin::CnView view;
  view.server_uuid = server;
  view.state = state;
  view.claim_code = std::move(code);
  return view;
}

/// Lists from a script, whose last listing stands for ever, and approves what `accept` says.
struct ScriptedRegistry : CnRegistry {
  // Must hold at least one listing before ensure() runs, because cns() reads the front without
  // checking for an empty queue.
  std::deque<Result<std::vector<admin::CnView>>> listings;
  // Holds each code tried, including the refused ones, in order.
  std::vector<std::string> approvals;
  std::function<bool(const std::string&)> accept = [](const std::string&) { return true; };

  Result<std::vector<admin::CnView>> cns() override {
    auto listing = listings.front();
    // The last entry is kept, so a loop that polls until its deadline never runs out of listings.
    if (listings.size() > 1) listings.pop_front();
    return listing;
  }
  Result<> approve(const std::string& code) override {
    approvals.push_back(code);
    if (accept(code)) return {};
    return fail("claim code expired");
  }
};

struct FounderCn : ::testing::Test {
  ManualClock clock;
  ScriptedRegistry registry;
  std::ostringstream out;

  Result<> ensure() { return ensure_founder_cn_approved(registry, HOST, clock, out); }
};

TEST_F(FounderCn, AnApprovedCnIsLeftAsItIs) {
  // The other server is pending and has a claim code, yet approvals stays empty: only the entry
  // whose UUID is HOST counts.
  registry.listings = {std::vector{cn(OTHER, CnState::Pending, "x"), cn(HOST, CnState::Approved)}};
  ASSERT_TRUE(ensure());
  EXPECT_EQ(out.str(), "  founder CN 44454c4c-3000-1010-8038-b1c04f4b3732 is Approved\n");
  EXPECT_TRUE(registry.approvals.empty());
}

TEST_F(FounderCn, WaitsForTheRegistrationAndAFreshCodeSayingWhyOnce) {
  // The script goes through no registration, a registration without a code, a code refused twice,
  // and then a new code. Only the first reason for waiting is printed, although the reason changes
  // later. The last listing still says AwaitingSetup, so the accepted approval itself ends the
  // wait.
  registry.listings = {std::vector<admin::CnView>{},
                       std::vector<admin::CnView>{},
                       std::vector{cn(HOST, CnState::Pending)},
                       std::vector{cn(HOST, CnState::Pending, "old")},
                       std::vector{cn(HOST, CnState::Pending, "old")},
                       std::vector{cn(HOST, CnState::AwaitingSetup, "new")}};
  registry.accept = [](const std::string& code) { return code == "new"; };
  ASSERT_TRUE(ensure());
  EXPECT_EQ(out.str(),
            "  waiting for the GZ corvelagent to register as a CN\u2026\n  founder CN approved\n");
  EXPECT_EQ(registry.approvals, (std::vector<std::string>{"old", "old", "new"}));
}

TEST_F(FounderCn, EndsAtAFailedListingOrTheDeadline) {
  // This one listing is repeated and its code is refused each time, so the deadline is the only
  // way out. At least 300 seconds must have passed on the manual clock by then.
  registry.listings = {std::vector{cn(HOST, CnState::Pending, "bad")}};
  registry.accept = [](const std::string&) { return false; };
  EXPECT_EQ(ensure().error().message(),
            "the founder CN never reached Approved (is the agent running? svcs corvelagent)");
  EXPECT_EQ(out.str(), "  waiting for a fresh claim code (claim code expired)\n");
  EXPECT_GE(whole_seconds(clock.monotonic()), 300);

  // The clock keeps the time from the first run, so the check compares against this reading and
  // not against zero. A failed listing returns at once, without waiting or retrying.
  const auto before = clock.monotonic();
  registry.listings = {fail("connection refused")};
  EXPECT_EQ(ensure().error().joined(), "list CNs: connection refused");
  EXPECT_EQ(clock.monotonic(), before);
}

}  // namespace
}  // namespace corveladm::setup
