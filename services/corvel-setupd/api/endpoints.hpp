// The installer's HTTP API as one constant table: the router, the OpenAPI document and the page's
// typed client all come from it, so an endpoint is added here and nowhere else.
//
// A row says what an endpoint takes and gives; `Signature<op>` names the C++ types behind the row,
// so that a handler bound with `Handlers::on<op>` (handlers.hpp) is checked when it is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-record/type_of.hpp"
#include "corvel-setupd/api/documents.hpp"

namespace corvel::setupd::api {

/// Numbered as the rows of `ENDPOINTS`.
enum class Operation : uint8_t {
  Index,
  Asset,
  Status,
  Pair,
  Facts,
  Defaults,
  Plan,
  Preflight,
  Apply,
  ApplyRetry,
  Result,
  ApplyEvents,
};

enum class Method : uint8_t { Get, Post };

/// Where an endpoint's one input comes from.
enum class Input : uint8_t {
  None,
  JsonBody,    ///< The request body, read as JSON whatever else it claims to be.
  Query,       ///< The form fields of the query string.
  PathParams,  ///< The variables of the path template.
};

enum class Reply : uint8_t {
  Free,      ///< The handler chooses status, headers and body; the document declares nothing.
  Ok,        ///< 200 with the reply record as compact JSON.
  Accepted,  ///< 202, the same way.
};

/// No input, or a free-form reply.
struct Nothing {};

template <class In, class Out>
struct Io {
  using Input = In;
  using Output = Out;
};

template <Operation op>
struct Signature;

// clang-format off
template <> struct Signature<Operation::Index> : Io<Nothing, Nothing> {};
template <> struct Signature<Operation::Asset> : Io<AssetPath, Nothing> {};
template <> struct Signature<Operation::Status> : Io<Nothing, StatusResponse> {};
template <> struct Signature<Operation::Pair> : Io<PairRequest, PairResponse> {};
template <> struct Signature<Operation::Facts> : Io<Nothing, config::Facts> {};
template <> struct Signature<Operation::Defaults> : Io<Nothing, InstallDefaults> {};
template <> struct Signature<Operation::Plan> : Io<PlanRequest, PlanResponse> {};
template <> struct Signature<Operation::Preflight> : Io<PreflightRequest, PreflightResponse> {};
template <> struct Signature<Operation::Apply> : Io<ApplyRequest, StatusResponse> {};
template <> struct Signature<Operation::ApplyRetry> : Io<Nothing, StatusResponse> {};
template <> struct Signature<Operation::Result> : Io<Nothing, InstallResult> {};
template <> struct Signature<Operation::ApplyEvents> : Io<EventsQuery, EventsResponse> {};
// clang-format on

template <Operation op>
using InputOf = typename Signature<op>::Input;
template <Operation op>
using OutputOf = typename Signature<op>::Output;

struct Endpoint {
  Operation operation;
  std::string_view operation_id;
  Method method;
  /// Literal segments, and at the end perhaps "{name:.*}", which takes one or more segments.
  std::string_view path;
  Input input = Input::None;
  /// The table of `InputOf<operation>`; null without input.
  const record::Type* input_type = nullptr;
  Reply reply = Reply::Free;
  /// The table of `OutputOf<operation>`; null for a free-form reply.
  const record::Type* reply_type = nullptr;
  /// Empty for none.
  std::string_view tag;
  /// Whether the caller must have paired: the bearer token is checked after the input is read.
  bool needs_token = false;
  /// An unpublished endpoint is served like any other and left out of the API document.
  bool published = true;
  std::string_view summary;
  /// Empty for none. Where the documentation runs over two lines, this is the second.
  std::string_view description;
};

namespace detail {

template <class T>
consteval const record::Type* table_or_null() {
  if constexpr (std::is_same_v<T, Nothing>) {
    return nullptr;
  } else {
    return record::type_of<T>;
  }
}

/// Fills in what the signature says, so that a row cannot contradict its types.
template <Operation op>
consteval Endpoint row(Endpoint endpoint) {
  endpoint.operation = op;
  endpoint.input_type = table_or_null<InputOf<op>>();
  endpoint.reply_type = table_or_null<OutputOf<op>>();
  return endpoint;
}

}  // namespace detail

inline constexpr std::string_view SETUP_TAG = "setup";

// clang-format off
inline constexpr std::array ENDPOINTS = {
    detail::row<Operation::Index>({
        .operation_id = "index", .method = Method::Get, .path = "/",
        .published = false,
        .summary = "The installer web page. Browser-facing, so unpublished."}),
    detail::row<Operation::Asset>({
        .operation_id = "asset", .method = Method::Get, .path = "/assets/{path:.*}",
        .input = Input::PathParams, .published = false,
        .summary = "A script or stylesheet of the installer web page. Browser-facing, so",
        .description = "unpublished."}),
    detail::row<Operation::Status>({
        .operation_id = "status", .method = Method::Get, .path = "/v1/status",
        .reply = Reply::Ok, .tag = SETUP_TAG,
        .summary = "Installer state. Unauthenticated."}),
    detail::row<Operation::Pair>({
        .operation_id = "pair", .method = Method::Post, .path = "/v1/pair",
        .input = Input::JsonBody, .reply = Reply::Ok, .tag = SETUP_TAG,
        .summary = "Exchange the console PIN for a bearer token."}),
    detail::row<Operation::Facts>({
        .operation_id = "facts", .method = Method::Get, .path = "/v1/facts",
        .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "This machine's facts: NICs, disks, memory, incumbent state."}),
    detail::row<Operation::Defaults>({
        .operation_id = "defaults", .method = Method::Get, .path = "/v1/defaults",
        .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Suggested values for the answers form, from this machine's",
        .description = "network."}),
    detail::row<Operation::Plan>({
        .operation_id = "plan", .method = Method::Post, .path = "/v1/plan",
        .input = Input::JsonBody, .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Resolve an answers document against this machine's facts."}),
    detail::row<Operation::Preflight>({
        .operation_id = "preflight", .method = Method::Post, .path = "/v1/preflight",
        .input = Input::JsonBody, .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Check the network the answers depend on: addresses free, DHCP,",
        .description = "gateway, DNS, and time. Writes nothing to the machine's disks."}),
    detail::row<Operation::Apply>({
        .operation_id = "apply", .method = Method::Post, .path = "/v1/apply",
        .input = Input::JsonBody, .reply = Reply::Accepted, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Approve the reviewed plan and start applying it."}),
    detail::row<Operation::ApplyRetry>({
        .operation_id = "apply_retry", .method = Method::Post, .path = "/v1/apply/retry",
        .reply = Reply::Accepted, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Run the approved install again after it stopped, on a machine that has its "
                   "pool."}),
    detail::row<Operation::Result>({
        .operation_id = "result", .method = Method::Get, .path = "/v1/result",
        .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "What the finished install hands over: the console URL and the first",
        .description = "administrator's credentials. Refused until the install completes."}),
    detail::row<Operation::ApplyEvents>({
        .operation_id = "apply_events", .method = Method::Get, .path = "/v1/apply/events",
        .input = Input::Query, .reply = Reply::Ok, .tag = SETUP_TAG, .needs_token = true,
        .summary = "Apply progress from an offset, for polling."}),
};
// clang-format on

constexpr const Endpoint& endpoint(Operation op) {
  return ENDPOINTS[static_cast<size_t>(op)];
}

/// The status of a successful reply; none for a free-form one.
constexpr std::optional<int> success_status(Reply reply) {
  if (reply == Reply::Ok) return 200;
  if (reply == Reply::Accepted) return 202;
  return std::nullopt;
}

std::string_view method_name(Method method);

/// What a request path chose, with the segments that a "{name:.*}" variable took.
struct Route {
  Operation operation;
  std::vector<std::string> rest;
};

/// Matches the path without its query. Segments are compared as they stand, undecoded. A path that
/// some row knows under another method gives that row, so that the caller can say 405.
std::optional<Route> route(std::string_view path);

}  // namespace corvel::setupd::api
