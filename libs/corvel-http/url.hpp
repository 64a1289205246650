// An absolute URL, parsed and normalised as the WHATWG URL standard says: scheme and host in lower
// case, no default port, no dot segments, unsafe characters escaped.
//
// Two things are narrower than the standard. A host must be ASCII (write an international name in
// its "xn--" form), and an IPv4 host must be four decimal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::http {

class Url {
 public:
  /// What becomes of "." and ".." in a path. Requests keep them, so that an object which is named
  /// ".." cannot turn a request about itself into one about its parent.
  enum class DotSegments { Resolve, Keep };

  /// An empty placeholder, for records that are filled in later.
  Url() = default;

  static Result<Url> parse(std::string_view text, DotSegments dots = DotSegments::Resolve);

  /// Resolves a reference against this URL, as a browser resolves a link.
  Result<Url> join(std::string_view reference) const;

  const std::string& scheme() const { return scheme_; }
  /// "user" or "user:password", escaped; usually empty.
  const std::string& userinfo() const { return userinfo_; }
  /// Empty when there is none. An IPv6 address has its brackets.
  const std::string& host() const { return host_; }
  /// The port, unless it is the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  /// "host" or "host:port".
  std::string authority() const;
  /// "scheme://host" or "scheme://host:port".
  std::string origin() const;
  /// The path, then "?" and the query when there is one.
  std::string path_and_query() const;
  std::string to_string() const;

  bool is_http() const { return scheme_ == "http" || scheme_ == "https"; }
  /// True for "localhost", 127.0.0.0/8 and [::1].
  bool is_loopback() const;
  /// True for a URL such as "mailto:x", whose path has no segments.
  bool cannot_be_a_base() const { return !has_authority_ && !path_.starts_with('/'); }

  /// The segments of the path, still escaped: "/a/" has "a" and "".
  std::vector<std::string> path_segments() const;

  /// Escapes `segment` and adds it to the path, behind a final slash if there is one.
  void push_segment(std::string_view segment);
  void set_path(std::string_view path);
  void set_query(std::optional<std::string_view> query);
  void set_fragment(std::optional<std::string_view> fragment);
  /// Adds a form-encoded pair to the query.
  void append_query(std::string_view name, std::string_view value);

  /// In a record, a URL is its text.
  CORVEL_DESCRIBED;

 private:
  bool is_special() const;
  std::string take_suffixes(std::string_view text);
  Result<> read_authority_and_path(std::string_view text, DotSegments dots);
  Result<> read_authority(std::string_view text);
  void read_path(std::string_view text, DotSegments dots);

  std::string scheme_;
  bool has_authority_ = false;
  std::string userinfo_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace corvel::http
