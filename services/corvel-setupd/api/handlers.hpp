// Binds the installer's operations to the rows of the endpoint table. A router matches a request
// to a row (`route`), and `run` does the rest: it reads the row's input, refusing bad input with
// 400 before the operation runs, calls the operation, and writes its reply record as the row says.
//
//   Handlers<Ctx> handlers;
//   handlers.on<Operation::Pair>([](Ctx& ctx, PairRequest request) -> Result<PairResponse> {...})
//           .on<Operation::Status>([](Ctx& ctx) -> Result<StatusResponse> {...});
//
// An operation without input takes the context alone; one with a free-form reply (the page and its
// assets) returns the whole `Response`. An operation refuses with an `HttpError` cause; any other
// failure becomes a 500 whose text only the log sees.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-setupd/api/decode.hpp"
#include "corvel-setupd/api/endpoints.hpp"
#include "corvel-setupd/api/reply.hpp"

namespace corvel::setupd::api {

/// What the router hands on of a request whose route it has matched.
struct Request {
  /// None when the header is missing.
  std::optional<std::string_view> content_type;
  /// The whole body; the server has already refused one over `MAX_BODY_BYTES`.
  std::string_view body;
  /// The request target after "?", empty when it has none.
  std::string_view query;
  /// What the route's "{path:.*}" took.
  std::vector<std::string> rest;
};

/// The reply of a failed request, from the `HttpError` that the error carries; 500 otherwise.
Response error_reply(const Error& error, std::string_view request_id);

template <Operation op>
Result<InputOf<op>> decode_input(const Request& request) {
  using In = InputOf<op>;
  constexpr Input from = endpoint(op).input;
  if constexpr (from == Input::Query) {
    static_assert(std::is_same_v<In, EventsQuery>, "the events query is the one query");
    return decode_events_query(request.query);
  } else if constexpr (from == Input::PathParams) {
    static_assert(std::is_same_v<In, AssetPath>, "the asset path is the one path variable");
    return decode_asset_path(request.rest);
  } else {
    static_assert(from == Input::JsonBody);
    TRY(check_content_type(request.content_type));
    return decode_json_body<In>(request.body);
  }
}

template <class Context>
class Handlers {
 public:
  template <Operation op, class Function>
  Handlers& on(Function function) {
    slots_[static_cast<size_t>(op)] = [function = std::move(function)](
                                          Context& context,
                                          const Request& request) -> Result<Response> {
      auto call = [&](auto&&... input) -> Result<Response> {
        if constexpr (std::is_same_v<OutputOf<op>, Nothing>) {
          return function(context, std::move(input)...);
        } else {
          Result<OutputOf<op>> reply = function(context, std::move(input)...);
          if (!reply) return std::move(reply.error());
          return json_reply(endpoint(op).reply, *reply);
        }
      };
      if constexpr (std::is_same_v<InputOf<op>, Nothing>) {
        return call();
      } else {
        return call(TRY(decode_input<op>(request)));
      }
    };
    return *this;
  }

  /// Whether every row has its operation, as a server checks before it serves.
  bool is_complete() const {
    for (const auto& slot : slots_) {
      if (!slot) return false;
    }
    return true;
  }

  /// Whether the operation has a handler: a row without one is not served.
  bool is_bound(Operation op) const { return static_cast<bool>(slots_[static_cast<size_t>(op)]); }

  Result<Response> run(Context& context, Operation op, const Request& request) const {
    const auto& slot = slots_[static_cast<size_t>(op)];
    if (!slot) return Error(fmt::format("no handler for `{}`", endpoint(op).operation_id));
    return slot(context, request);
  }

 private:
  using Slot = std::function<Result<Response>(Context&, const Request&)>;
  std::array<Slot, ENDPOINTS.size()> slots_;
};

}  // namespace corvel::setupd::api
