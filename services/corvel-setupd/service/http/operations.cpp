/*
 * Holds the pairing and status handlers, the check that guards the other endpoints, and the table
 * that binds them all. pair trades the console's PIN for a token, which later requests carry in
 * their authorization header for require_paired to check. The page, its assets and the status ask
 * for no token here, so a browser can load them before it has paired. Whatever is written to the
 * console about pairing is written under `banner_mutex`.
 */
#include "corvel-setupd/service/http/operations.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/http/install_routes.hpp"

namespace corvel::setupd {
namespace {

using api::HttpError;
using api::Operation;

Error client_error(int status, std::string message) {
  // The same text goes to the client and to the log.
  return Error::of(HttpError{.status = status, .external = message, .internal = message});
}

bool is_header_text(std::string_view value) {
  // Bytes above 0x7e fail whether char is signed or not: 0xC3 is -61 or 195, and both are out of
  // range.
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

/// The banner that start-up showed, with the PIN in place now.
std::string banner_of(const Ctx& ctx) {
  const auto& parts = ctx.banner;
  // Without the parts of a start-up banner the text is empty, and the announcements still go
  // ahead.
  if (!parts) return {};
  return console::banner(parts->urls, ctx.pairing->pin(), parts->fingerprint, parts->from_media,
                         parts->resumed);
}

Result<api::PairResponse> pair(RequestContext& request, api::PairRequest body) {
  Ctx& ctx = request.service;
  PairOutcome outcome = ctx.pairing->try_pair(request.client, body.pin.expose());
  // show_newest_pin takes and releases `banner_mutex` itself, so it must not be called under the
  // lock below.
  if (outcome.kind == PairOutcome::Kind::NewPin) show_newest_pin(ctx);
  if (outcome.pause_began) {
    const std::lock_guard lock(ctx.banner_mutex);
    console::announce_pairing_paused(ctx.apply_config.banner_to, banner_of(ctx));
  }
  switch (outcome.kind) {
    case PairOutcome::Kind::Paired:
      return api::PairResponse{.token = Secret(std::move(outcome.text))};
    case PairOutcome::Kind::WrongPin:
    case PairOutcome::Kind::NewPin:
      return wrong_pin();
    case PairOutcome::Kind::Paused:
    case PairOutcome::Kind::PausedForEveryone:
      break;
  }
  // Both kinds of pause end here with a 429. A wait of 30 seconds appears in the text and as
  // "retry-after: 30".
  const std::string message =
      outcome.kind == PairOutcome::Kind::PausedForEveryone
          ? fmt::format(
                "pairing is paused for everyone after too many wrong PINs from the network; a new "
                "PIN from the machine's console opens it again, or wait {} seconds",
                outcome.retry_after_seconds)
          : fmt::format("too many wrong PINs; use the new PIN on the console in {} seconds",
                        outcome.retry_after_seconds);
  return Error::of(
      HttpError{.status = 429,
                .external = message,
                .internal = message,
                .headers = {{"retry-after", std::to_string(outcome.retry_after_seconds)}}});
}

Result<api::EventsResponse> apply_events(RequestContext& request, api::EventsQuery query) {
  TRY(require_paired(request));
  // No offset means 0, the whole log. The state comes from the same page as the lines, so it is
  // never newer than they are.
  EventPage page = request.service.events->since(query.offset.value_or(0));
  return api::EventsResponse{
      .state = page.state, .events = std::move(page.events), .next_offset = page.next_offset};
}

}  // namespace

void show_newest_pin(Ctx& ctx, console::PinReason reason) {
  const std::lock_guard lock(ctx.banner_mutex);
  console::announce_new_pin(ctx.pairing->pin(), ctx.apply_config.banner_to, banner_of(ctx), reason);
}

void reopen_pairing(Ctx& ctx) {
  // Must come first, because show_newest_pin shows whatever PIN is in place when it runs.
  ctx.pairing->reopen();
  show_newest_pin(ctx, console::PinReason::Reopened);
}

Error wrong_pin() {
  return client_error(401, "that PIN is not the one on the console");
}

Result<> require_paired(const RequestContext& request) {
  const auto refused = [] { return client_error(401, "pair with the PIN on the console first"); };
  // A missing header, an unprintable one, a wrong prefix and an unknown token all get the same
  // 401, so the reply does not tell which it was.
  if (!request.authorization || !is_header_text(*request.authorization)) return refused();
  const auto token = strip_prefix(*request.authorization, "Bearer ");
  if (!token || !request.service.pairing->is_valid(*token)) return refused();
  return {};
}

api::StatusResponse status_of(const Ctx& ctx) {
  return api::StatusResponse{.state = ctx.events->state(), .version = std::string(VERSION)};
}

Handlers bind_operations() {
  Handlers handlers;
  handlers
      .on<Operation::Index>(
          [](RequestContext& request) { return index_reply(request.service.page); })
      .on<Operation::Asset>([](RequestContext& request, api::AssetPath asset) {
        return asset_reply(request.service.page, asset);
      })
      .on<Operation::Status>([](RequestContext& request) -> Result<api::StatusResponse> {
        return status_of(request.service);
      })
      .on<Operation::Pair>(pair)
      .on<Operation::ApplyEvents>(apply_events);
  // Adds the install's handlers to the same table before it is returned.
  bind_install_operations(handlers);
  return handlers;
}

}  // namespace corvel::setupd
