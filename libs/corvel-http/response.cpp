#include "corvel-http/response.hpp"

#include <algorithm>

#include "corvel-base/memory.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-http/transfer.hpp"

namespace corvel::http {
namespace {

/// A declared length is only the server's word, so no more than this is set aside for it.
constexpr uint64_t LARGEST_RESERVATION = 64 << 20;

}  // namespace

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const {
  return transfer_->status();
}

const Headers& Response::headers() const {
  return transfer_->headers();
}

const Url& Response::url() const {
  return transfer_->url();
}

std::optional<uint64_t> Response::content_length() const {
  return parse_int<uint64_t>(headers().get("Content-Length").value_or("")).ok();
}

Result<> Response::error_for_status() const {
  if (!is_error(status())) return {};
  return Error::of(
      TransportError{.kind = TransportError::Kind::Status, .url = url(), .status = status()});
}

Result<std::string> Response::bytes(size_t limit) {
  const auto declared = content_length().value_or(0);
  if (declared > limit) return Error::of(BodyTooLarge{limit});

  std::string body;
  body.reserve(std::min(declared, LARGEST_RESERVATION));
  prefer_huge_pages(body.data(), body.capacity());
  TRY(stream([&](std::string_view piece) -> Result<> {
    if (piece.size() > limit - body.size()) return Error::of(BodyTooLarge{limit});
    body += piece;
    return {};
  }));
  return body;
}

Result<std::string> Response::text() {
  return from_utf8_lossy(TRY(bytes()));
}

Result<std::string> Response::chunk() {
  return std::string(TRY(transfer_->next_piece()));
}

Result<> Response::stream(const std::function<Result<>(std::string_view)>& sink) {
  while (true) {
    const auto piece = TRY(transfer_->next_piece());
    if (piece.empty()) return {};
    TRY(sink(piece));
  }
}

}  // namespace corvel::http
