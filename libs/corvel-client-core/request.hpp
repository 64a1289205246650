// The base of every generated request builder, and the one send cycle behind them all.
//
//   auto vpc = TRY(client.vpc_create().tenant(tenant).project(project).body(body).send());
//
// A setter never fails: what is missing or unfit surfaces at `send`, before anything goes out. Each
// `send` makes at most one request, and fails with an `ApiCallError` (error.hpp). A builder is a
// value that keeps its connection alive, so it may be stored, copied and sent again.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-client-core/connection.hpp"
#include "corvel-http/headers.hpp"

namespace corvel::record {
class AnyOut;
class AnyRef;
}  // namespace corvel::record

namespace corvel::client {

struct Operation;

struct ReplyHead {
  int status = 0;
  http::Headers headers;
};

template <class T>
struct ApiReply : ReplyHead {
  T body;
};

template <>
struct ApiReply<void> : ReplyHead {};

class Request {
 public:
  /// As the builder's `send`, with the status and the headers of the reply.
  template <class Builder>
  Result<ApiReply<typename Builder::Reply>> send_for_reply(this const Builder& builder) {
    ApiReply<typename Builder::Reply> reply;
    if constexpr (std::is_void_v<typename Builder::Reply>) {
      TRY(builder.send(&reply));
    } else {
      reply.body = TRY(builder.send(&reply));
    }
    return reply;
  }

  Request(const Request&);
  Request& operator=(const Request&);
  ~Request();

 protected:
  Request(const Connection& connection, const Operation& operation);

  /// An empty optional unsets the parameter; a list repeats it.
  void set_parameter(size_t index, const record::AnyRef& value);
  void set_body(const record::AnyRef& value);

  /// The send cycle, for an operation without a reply body and with one.
  Result<> perform(ReplyHead* head) const;
  Result<> perform(const record::AnyOut& reply, ReplyHead* head) const;

 private:
  class Exchange;

  Connection connection_;
  const Operation* operation_;
  /// The texts of each of the operation's parameters.
  std::vector<std::vector<std::string>> arguments_;
  std::optional<std::string> body_;
};

}  // namespace corvel::client
