// The bodies of the endpoints that this build serves, bound to the rows of the endpoint table. A
// row without a body here is not served.
#pragma once

#include "corvel-setupd/api/handlers.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/context.hpp"

namespace corvel::setupd {

using Handlers = api::Handlers<RequestContext>;

Handlers bind_operations();

/// Admits a request that carries "Bearer " and a token that a pairing issued; 401 otherwise.
Result<> require_paired(const RequestContext& request);

api::StatusResponse status_of(const Ctx& ctx);

/// Shows the PIN in place now on the console, with the banner that start-up showed. Replacements
/// made at once from several addresses are announced one at a time, each with the PIN in place
/// when it is written, so a slow announcement never puts back a PIN that was replaced.
void show_newest_pin(Ctx& ctx, console::PinReason reason = console::PinReason::WrongPins);

/// The console's key that ends a pause of pairing for everyone: a new PIN, shown at once.
void reopen_pairing(Ctx& ctx);

/// 401 "that PIN is not the one on the console", the same whether or not the PIN was replaced.
Error wrong_pin();

}  // namespace corvel::setupd
