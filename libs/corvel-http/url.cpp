/*
 * Turns URL text into normalised parts and back. Parsing trims the text, splits off the scheme,
 * cuts the fragment and the query from the end, and then reads the authority and the path from
 * what is left. The scheme has to be stored first, because the port, the backslashes and the
 * escaping are all handled according to it. Joining copies the base and replaces parts of the
 * copy, or falls back to a full parse when the reference brings its own host or a scheme that
 * cannot be dropped.
 */
#include "corvel-http/url.hpp"

#include <algorithm>
#include <charconv>

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-http/percent.hpp"

namespace corvel::http {
namespace {

constexpr auto NOT_FOUND = std::string_view::npos;

// Having a value here also marks a scheme that must have a host; "file" is special without one, so
// is_special() adds it.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and would count as
// control characters.
bool is_space_or_control(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

/// Drops what copying and pasting adds: space at both ends, tabs and line ends anywhere.
std::string cleaned(std::string_view text) {
  while (!text.empty() && is_space_or_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_or_control(text.back())) text.remove_suffix(1);

  std::string result(text);
  std::erase_if(result, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return result;
}

std::optional<std::string_view> scheme_of(std::string_view text) {
  const auto end = text.find(':');
  // Empty text has no colon, so front() is never reached for it.
  if (end == NOT_FOUND || !is_alpha(text.front())) return std::nullopt;

  const auto scheme = text.substr(0, end);
  const auto allowed = [](char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; };
  return std::ranges::all_of(scheme, allowed) ? std::optional(scheme) : std::nullopt;
}

Result<std::string> parse_ipv6_host(std::string_view text) {
  if (text.ends_with(']'))
    if (auto address = Ipv6Addr::parse(text.substr(1, text.size() - 2)))
      return '[' + address->to_string() + ']';
  return fail("invalid IPv6 address");
}

/// A host whose last label is a number can only be an address.
bool ends_in_number(std::string_view host) {
  // One final dot is ignored, so "1.2.3.4." still ends in the number 4. Without a dot, rfind gives
  // npos, npos + 1 wraps to 0, and the whole host is the label.
  if (host.ends_with('.')) host.remove_suffix(1);
  const auto label = host.substr(host.rfind('.') + 1);
  if (label.starts_with("0x")) return all_bytes(label.substr(2), is_hex_digit);
  return !label.empty() && all_bytes(label, is_digit);
}

Result<std::string> parse_host(std::string_view text, bool special) {
  if (text.starts_with('[')) return parse_ipv6_host(text);

  // A special host is decoded before the checks below, so that an escaped slash, "%2F", is refused
  // like a plain one. Any "%" left after decoding is refused too.
  const auto host = special ? ascii_lower(percent_decode(text)) : percent_encode(text, "");
  for (char c : host) {
    if (static_cast<unsigned char>(c) > '~') return fail("invalid international domain name");
    if (c <= ' ' || std::string_view("#/:<>?@[\\]^|").contains(c) || (special && c == '%'))
      return fail("invalid domain character");
  }
  if (special && ends_in_number(host) && !Ipv4Addr::parse(host))
    return fail("invalid IPv4 address");
  return host;
}

Result<std::uint16_t> parse_port(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be used up: "80x" stops early, and 70000 does not fit in 16 bits.
  if (error != std::errc() || end != text.data() + text.size()) return fail("invalid port number");
  return port;
}

/// The first colon parts the user from the password; an empty password is left out.
std::string encoded_userinfo(std::string_view text) {
  constexpr std::string_view UNSAFE = " \"<>`{}:;=@[\\]^|";
  const auto [user, password] = split_once(text, ":").value_or(Halves{text, ""});
  return percent_encode(user, UNSAFE) + (password.empty() ? "" : ":") +
         percent_encode(password, UNSAFE);
}

// Needs a path that starts with a slash, which read_path() ensures. "/a/b/../c" grows to "/a/b",
// falls back to "/a" and ends as "/a/c"; a ".." with nothing left to remove is dropped.
std::string without_dot_segments(std::string_view path) {
  std::string result;
  bool ends_in_dots = false;
  for (std::string_view segment : split(path.substr(1), "/")) {
    // Decoded only for the comparison, so "%2e%2e" counts as ".." while other segments keep their
    // escapes.
    const auto plain = percent_decode(segment);
    ends_in_dots = plain == "." || plain == "..";
    if (plain == ".." && !result.empty()) result.erase(result.rfind('/'));
    if (!ends_in_dots) result.append("/").append(segment);
  }
  // A path that ends in dots names a directory: "/a/b/.." becomes "/a/", and "/.." becomes "/".
  return ends_in_dots ? result + '/' : result;
}

}  // namespace

Result<Url> Url::parse(std::string_view text, DotSegments dots) {
  const auto input = cleaned(text);
  const auto scheme = scheme_of(input);
  if (!scheme) return fail("relative URL without a base");

  Url url;
  url.scheme_ = ascii_lower(*scheme);
  auto rest = url.take_suffixes(std::string_view(input).substr(scheme->size() + 1));

  if (default_port(url.scheme_)) {
    TRY(url.read_authority_and_path(rest.erase(0, rest.find_first_not_of('/')), dots));
  } else if (rest.starts_with("//")) {
    TRY(url.read_authority_and_path(rest.erase(0, 2), dots));
  } else if (rest.starts_with('/') || url.scheme_ == "file") {
    url.has_authority_ = url.scheme_ == "file";
    url.read_path(rest, dots);
  } else {
    url.path_ = percent_encode(rest, "");
  }
  return url;
}

Result<Url> Url::join(std::string_view reference) const {
  auto input = cleaned(reference);
  if (const auto scheme = scheme_of(input)) {
    // "https:page" is relative to an https base.
    if (!is_special() || ascii_lower(*scheme) != scheme_) return parse(input);
    input.erase(0, scheme->size() + 1);
  }
  if (cannot_be_a_base() && !input.starts_with('#'))
    return fail("relative URL with a cannot-be-a-base base");

  Url url = *this;
  // This overwrites the query and the fragment of the copy even when the reference has none, so
  // the base's fragment never survives a join.
  const auto rest = url.take_suffixes(input);
  // Parses `input` and not `rest`, which has already lost its query and fragment.
  if (rest.starts_with("//")) return parse(scheme_ + ':' + input);

  // Against "/a/b?q", "c" gives "/a/c", "?x" keeps the path, and an empty reference or a lone
  // fragment keeps both path and query.
  if (rest.starts_with('/'))
    url.set_path(rest);
  else if (!rest.empty())
    url.set_path(path_.substr(0, path_.rfind('/') + 1) + rest);
  else if (!url.query_)
    url.query_ = query_;
  return url;
}

bool Url::is_special() const {
  return default_port(scheme_) || scheme_ == "file";
}

/// Takes the query and the fragment from the end of `text`, and gives what stands before them.
std::string Url::take_suffixes(std::string_view text) {
  const auto take = [&](char mark) -> std::optional<std::string_view> {
    const auto at = text.find(mark);
    if (at == NOT_FOUND) return std::nullopt;
    const auto suffix = text.substr(at + 1);
    text = text.substr(0, at);
    return suffix;
  };
  // The fragment goes first, since a "?" behind "#" belongs to it: "a#b?c" has the fragment "b?c"
  // and no query.
  set_fragment(take('#'));
  set_query(take('?'));

  std::string rest(text);
  if (is_special()) std::ranges::replace(rest, '\\', '/');
  return rest;
}

Result<> Url::read_authority_and_path(std::string_view text, DotSegments dots) {
  const auto authority = text.substr(0, text.find('/'));
  TRY(read_authority(authority));
  read_path(text.substr(authority.size()), dots);
  return {};
}

Result<> Url::read_authority(std::string_view text) {
  has_authority_ = true;

  // The last "@" ends the userinfo, so "u:p@ss@host" has the host "host" and the password
  // "p%40ss".
  if (const auto at = text.rfind('@'); at != NOT_FOUND) {
    userinfo_ = encoded_userinfo(text.substr(0, at));
    text.remove_prefix(at + 1);
  }

  // Colons inside IPv6 brackets do not start a port, so the search begins at "]". If that is
  // missing, no colon is found and parse_host() refuses the text.
  const auto colon = text.find(':', text.starts_with('[') ? text.find(']') : 0);
  const auto host = text.substr(0, colon);
  if (host.empty() && (default_port(scheme_) || colon != NOT_FOUND)) return fail("empty host");
  host_ = TRY(parse_host(host, is_special()));
  if (scheme_ == "file" && host_ == "localhost") host_.clear();

  if (colon != NOT_FOUND && colon + 1 < text.size())
    port_ = TRY(parse_port(text.substr(colon + 1)));
  if (port_ == default_port(scheme_)) port_.reset();
  return {};
}

void Url::read_path(std::string_view text, DotSegments dots) {
  path_ = percent_encode(text, " \"#<>?`{}");
  if (path_.empty() && !is_special()) return;
  if (!path_.starts_with('/')) path_.insert(0, "/");
  if (dots == DotSegments::Resolve) path_ = without_dot_segments(path_);
}

std::string Url::authority() const {
  return port_ ? fmt::format("{}:{}", host_, *port_) : host_;
}

std::string Url::origin() const {
  return scheme_ + "://" + authority();
}

std::string Url::path_and_query() const {
  return query_ ? path_ + '?' + *query_ : path_;
}

// "foo:/..//x" has the path "//x" and is written "foo:/.//x", which parses back to the same path.
std::string Url::to_string() const {
  std::string text = scheme_ + ':';
  if (has_authority_) text += "//" + userinfo_ + (userinfo_.empty() ? "" : "@") + authority();
  // Or the first segment of the path would read as a host.
  if (!has_authority_ && path_.starts_with("//")) text += "/.";
  text += path_and_query();
  if (fragment_) text += '#' + *fragment_;
  return text;
}

bool Url::is_loopback() const {
  // A name under "localhost" is loopback too, and so is one written with the root's dot.
  const std::string_view name = trim_end(host_, '.');
  // The full address parse keeps out names such as "127.example.com".
  return name == "localhost" || name.ends_with(".localhost") || host_ == "[::1]" ||
         (host_.starts_with("127.") && Ipv4Addr::parse(host_));
}

std::vector<std::string> Url::path_segments() const {
  if (!path_.starts_with('/')) return {};
  const auto segments = split(std::string_view(path_).substr(1), "/");
  return {segments.begin(), segments.end()};
}

void Url::push_segment(std::string_view segment) {
  if (!path_.ends_with('/')) path_ += '/';
  path_ += encode_path_segment(segment);
}

void Url::set_path(std::string_view path) {
  read_path(path, DotSegments::Resolve);
}

void Url::set_query(std::optional<std::string_view> query) {
  query_.reset();
  if (query) query_ = percent_encode(*query, is_special() ? " \"#<>'" : " \"#<>");
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  fragment_.reset();
  if (fragment) fragment_ = percent_encode(*fragment, " \"<>`");
}

void Url::append_query(std::string_view name, std::string_view value) {
  // A query that is present but empty takes its first pair without "&".
  if (!query_) query_.emplace();
  if (!query_->empty()) *query_ += '&';
  *query_ += form_encode(name) + '=' + form_encode(value);
}

}  // namespace corvel::http
