// The branches of `cn`, and the argument by which most of them name their node.
#pragma once

#include "corvel-admin-client/hardware.hpp"
#include "corveladm/commands/command.hpp"

namespace corveladm::commands {

struct CnArg {
  Ref server_uuid;

  void declare(Args& a);
  Result<Uuid> id(const Client& client) const;
};

extern const Command CN_LIST;
extern const Command CN_SHOW;
extern const Command CN_APPROVE;
extern const Command CN_DISABLE;
extern const Command CN_ROOT_PASSWORD;
extern const Command CN_LABEL;
extern const Command CN_TRAITS;
extern const Command CN_RESERVOIR;
extern const Command CN_SANDBOX;
extern const Command CN_DORVABLOCK;
extern const Command CN_AUTO_APPROVE;
extern const Command CN_BOOT;
extern const Command CN_SETUP;
extern const Command CN_EXEC;

}  // namespace corveladm::commands
