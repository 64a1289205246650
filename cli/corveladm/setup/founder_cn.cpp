/*
 * Waits until the control plane lists this server as an approved compute node, approving it by
 * claim code when one is offered. The loop talks to a CnRegistry and a Clock, so both can be
 * replaced; the Client overload wires in the real ones.
 */
#include "corveladm/setup/founder_cn.hpp"

#include <algorithm>
#include <iostream>

#include "corvel-admin-client/hardware.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::setup {

Result<std::vector<admin::CnView>> AdminCnRegistry::cns() {
  return resolve::all_cns(*client_, std::nullopt);
}

Result<> AdminCnRegistry::approve(const std::string& claim_code) {
  TRY(client_->cn_approval_create().body({.code = claim_code}).send());
  return {};
}

Result<> ensure_founder_cn_approved(CnRegistry& registry, const Uuid& server, Clock& clock,
                                    std::ostream& out) {
  const auto deadline = clock.monotonic() + FOUNDER_CN_WAIT_LIMIT;
  // The two waiting lines share one flag: a call says at most once why it waits.
  bool said_why = false;
  const auto wait_line = [&](std::string_view line) {
    if (!std::exchange(said_why, true)) out << line;
  };

  while (true) {
    // A failed listing ends the wait at once, unlike a failed approval, which is retried.
    const auto cns = TRY(registry.cns().context("list CNs"));
    const auto cn = std::ranges::find(cns, server, &admin::CnView::server_uuid);
    if (cn == cns.end()) {
      wait_line("  waiting for the GZ corvelagent to register as a CN\u2026\n");
    } else if (cn->state == admin::CnState::Approved) {
      out << fmt::format("  founder CN {} is Approved\n", server);
      return {};
    } else if (cn->claim_code) {
      // A refused code is not fatal: the next round lists the nodes again and uses whatever code
      // they then carry.
      auto approved = registry.approve(*cn->claim_code);
      if (approved) {
        out << "  founder CN approved\n";
        return {};
      }
      wait_line(fmt::format("  waiting for a fresh claim code ({})\n", approved.error().joined()));
    }

    // Tested after an attempt, so at least one is made even if the time is already up.
    if (clock.monotonic() >= deadline)
      return fail("the founder CN never reached Approved (is the agent running? svcs corvelagent)");
    clock.sleep(std::chrono::seconds(2));
  }
}

Result<> ensure_founder_cn_approved(const Client& client, const Uuid& server) {
  AdminCnRegistry registry(client);
  return ensure_founder_cn_approved(registry, server, system_clock(), std::cout);
}

}  // namespace corveladm::setup
