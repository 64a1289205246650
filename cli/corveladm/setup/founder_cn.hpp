// The first headnode is also the first compute node. Its agent registers it with the control
// plane; setup approves it with the registration's claim code before it places anything on it.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

inline constexpr std::chrono::seconds FOUNDER_CN_WAIT_LIMIT{300};

/// What the approval asks of the control plane.
class CnRegistry {
 public:
  virtual ~CnRegistry() = default;
  /// Every CN, over all pages.
  virtual Result<std::vector<admin::CnView>> cns() = 0;
  virtual Result<> approve(const std::string& claim_code) = 0;
};

class AdminCnRegistry final : public CnRegistry {
 public:
  explicit AdminCnRegistry(const Client& client) : client_(&client) {}
  Result<std::vector<admin::CnView>> cns() override;
  Result<> approve(const std::string& claim_code) override;

 private:
  const Client* client_;
};

/// Waits for this host's agent to register it, and approves it; an approved CN is left as it is.
Result<> ensure_founder_cn_approved(CnRegistry& registry, const Uuid& server, Clock& clock,
                                    std::ostream& out);
Result<> ensure_founder_cn_approved(const Client& client, const Uuid& server);

}  // namespace corveladm::setup
