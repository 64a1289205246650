// The one way a profile reads a vendor's document: a GET through the caller's client, a status
// below 400, the whole body, of at most `LARGEST_DOCUMENT` bytes and within the client's time-out
// in all. Each failure names the URL.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/format.hpp"
#include "corvel-base/result.hpp"
#include "corvel-http/client.hpp"

namespace corvel::nocloud {

/// Writes one line to standard error, where every progress line of a profile goes, with whatever
/// would steer a terminal scrubbed: the line may quote what a vendor's server sent.
void progress_line(std::string_view line);

/// `format` ends in a line feed.
template <class... Args>
void progress(fmt::format_string<Args...> format, Args&&... args) {
  progress_line(fmt::format(format, std::forward<Args>(args)...));
}

/// No vendor's listing, release file, stream index or checksum list is larger.
inline constexpr size_t LARGEST_DOCUMENT = 16 << 20;

/// Sent, answered below 400: "GET {}" or "status from {}" otherwise.
Result<http::Response> get_ok(const http::Client& client, std::string_view url,
                              http::Headers headers = {});

/// The body as UTF-8, each invalid sequence as U+FFFD; "read body of {}" when it cannot be read.
Result<std::string> fetch_text(const http::Client& client, std::string_view url,
                               http::Headers headers = {});

/// Prints "Fetching {}" first.
Result<std::string> fetch_text_announced(const http::Client& client, std::string_view url,
                                         http::Headers headers = {});

/// The headers of the code host's release API.
http::Headers code_host_headers();

}  // namespace corvel::nocloud
