/*
 * Drives the handler table without a server. bound() registers a lambda for some of the
 * operations, and run() sends a request through the table and turns an error into the reply a
 * client would get. The Status and Apply lambdas note their calls in Context, which lets a test
 * see whether decoding let the request through. The tests cover good input, refused input and
 * failing operations in turn.
 */
#include "corvel-setupd/api/handlers.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::api {
namespace {

struct Context {
  std::vector<std::string> calls;
};

// Index is left without a handler, which the last test relies on.
Handlers<Context> bound() {
  Handlers<Context> handlers;
  handlers
      .on<Operation::Status>([](Context& context) -> Result<StatusResponse> {
        context.calls.push_back("status");
        return StatusResponse{.state = InstallState::Applying, .version = "1.2"};
      })
      .on<Operation::Apply>([](Context& context, ApplyRequest request) -> Result<StatusResponse> {
        context.calls.push_back("apply " + request.plan_hash);
        return StatusResponse{.state = InstallState::Applying, .version = "1.2"};
      })
      .on<Operation::Result>([](Context&) -> Result<InstallResult> {
        // A plain error, with no HttpError in it: the reply becomes a 500 whose body keeps this
        // text out.
        return Error("read the result file: permission denied");
      })
      .on<Operation::Pair>([](Context&, PairRequest) -> Result<PairResponse> {
        // Error::of carries an HttpError, so its status and external text do reach the client.
        return Error::of(HttpError{.status = 401, .external = "wrong PIN"});
      })
      .on<Operation::ApplyEvents>([](Context&, EventsQuery query) -> Result<EventsResponse> {
        // Gives the decoded offset back, so the reply shows what was read from the query; without
        // one it is 0.
        return EventsResponse{.next_offset = query.offset.value_or(0)};
      })
      .on<Operation::Asset>([](Context&, AssetPath asset) -> Result<Response> {
        // A handler may return a whole Response and so choose its own status. back() needs at
        // least one segment in the path.
        return Response{.status = 404, .body = asset.path.back()};
      });
  return handlers;
}

// The handlers are built anew for each call, so what lasts between calls is in the context. The
// fixed request id lets error bodies be compared as whole text.
Response run(Context& context, Operation op, const Request& request) {
  auto reply = bound().run(context, op, request);
  return reply ? *reply : error_reply(reply.error(), "00000000-0000-4000-8000-000000000000");
}

TEST(Handlers, DecodeCallAndReplyAsTheRowSays) {
  Context context;
  Response status = run(context, Operation::Status, {});
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, R"({"state":"applying","version":"1.2"})");
  EXPECT_EQ(status.headers, (decltype(status.headers){{"Content-Type", "application/json"}}));

  Response apply = run(context, Operation::Apply,
                       {.body = R"({"answers":{},"plan_hash":"h","root_password":"p"})"});
  // The handler returns the same record as Status does, so the 202 comes from the operation's row
  // and not from the handler.
  EXPECT_EQ(apply.status, 202);
  EXPECT_EQ(apply.body, status.body);
  EXPECT_EQ(context.calls, (std::vector<std::string>{"status", "apply h"}));

  // The handler sets next_offset alone; the state and the empty list are the record's defaults.
  EXPECT_EQ(run(context, Operation::ApplyEvents, {.query = "offset=7"}).body,
            R"({"state":"awaiting_approval","events":[],"next_offset":7})");
  EXPECT_EQ(run(context, Operation::Asset, {.rest = {"fonts", "a.woff"}}).body, "a.woff");
}

TEST(Handlers, RefuseBadInputBeforeTheOperationRuns) {
  Context context;
  Response refused =
      run(context, Operation::Apply, {.content_type = "text/plain", .body = R"({"answers":{}})"});
  // The body lacks plan_hash too, but the message names the content type.
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({
  "request_id": "00000000-0000-4000-8000-000000000000",
  "message": "unsupported content-type: text/plain"
})");
  EXPECT_EQ(run(context, Operation::Apply, {.body = "{}"}).status, 400);
  EXPECT_EQ(run(context, Operation::ApplyEvents, {.query = "offset=x"}).status, 400);
  // Apply's handler would have noted its call, so the empty list shows that neither Apply request
  // reached it.
  EXPECT_TRUE(context.calls.empty());
}

TEST(Handlers, TellTheClientOnlyWhatARefusalSays) {
  Context context;
  Response failed = run(context, Operation::Result, {});
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, R"({
  "request_id": "00000000-0000-4000-8000-000000000000",
  "error_code": "Internal",
  "message": "Internal Server Error"
})");
  Response refused = run(context, Operation::Pair, {.body = R"({"pin":"1"})"});
  EXPECT_EQ(refused.status, 401);
  EXPECT_NE(refused.body.find(R"("message": "wrong PIN")"), std::string::npos);

  EXPECT_FALSE(bound().is_complete());
  // Running an operation with no handler gives an error instead of a reply.
  EXPECT_FALSE(bound().run(context, Operation::Index, {}));
}

}  // namespace
}  // namespace corvel::setupd::api
