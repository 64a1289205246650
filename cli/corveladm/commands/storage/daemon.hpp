// The way to the storage daemon, for the commands that speak to it and not to the control plane.
#pragma once

#include "corveladm/context.hpp"
#include "corveladm/session/session.hpp"
#include "dorvad-client/client.hpp"

namespace corveladm::commands {

inline Result<dorvad::DorvadClient> storage_daemon(Context& ctx) {
  return TRY(ctx.session())->dorvad_client();
}

}  // namespace corveladm::commands
