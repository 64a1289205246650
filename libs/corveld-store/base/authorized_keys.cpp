/*
 * Validates an authorized_keys value line by line and counts its keys. validate cuts the value
 * into trimmed lines, skips blank ones and comments, and hands each other line to check_line,
 * which finds the key type, has the key data parsed and looks for a second key in the comment. The
 * first failing line ends the run with an AuthorizedKeysError, whose to_string words the message.
 * The pieces passed along are views into the caller's text, while errors keep their own excerpt.
 */
#include <string>

#include "corvel-base/text.hpp"
#include "corveld-store/base/config_content.hpp"
#include "corveld-store/base/ssh_public_key.hpp"

namespace corvel::store::config_content::authorized_keys {

namespace {

constexpr std::string_view BLANKS = " \t";

std::string_view skip_blanks(std::string_view text) {
  // substr would throw on npos, so text of blanks alone becomes an empty view here.
  const auto start = text.find_first_not_of(BLANKS);
  return start == text.npos ? std::string_view() : text.substr(start);
}

/// The options before the key type: up to the first blank outside double quotes. A backslash
/// before a quote keeps that quote from counting.
Result<std::string_view> after_options(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && BLANKS.contains(line[i])) {
      return skip_blanks(line.substr(i));
    }
  }
  if (quoted) return fail("an option has no closing double quote");
  return fail("the line has no key type and key data");
}

/// The first known key type, in table order, that the comment holds with a blank and "AAAA"
/// after it: the start of a second key whose line break went missing.
std::optional<std::string_view> second_key(std::string_view comment) {
  for (auto type : SSH_KEY_TYPES) {
    // The search matches inside words too, so me@hostssh-ed25519 AAAA... is found where the line
    // break vanished. It goes on after each hit, since an earlier mention of the type may have no
    // key data behind it.
    for (auto at = comment.find(type); at != comment.npos; at = comment.find(type, at + 1)) {
      const auto after = comment.substr(at + type.size());
      if (!after.empty() && BLANKS.contains(after[0]) && skip_blanks(after).starts_with("AAAA"))
        return type;
    }
  }
  return std::nullopt;
}

using E = AuthorizedKeysError;

/// Why the trimmed line is no key line, or what its key type is.
Result<> check_line(std::string_view line, uint64_t number) {
  const auto refuse = [&](std::string message) {
    return Error::of(AuthorizedKeysError{E::Line{number, excerpt(line), std::move(message)}});
  };

  auto [type, rest] = split_token(line);
  if (!is_ssh_key_type(type)) {
    // Scans the whole line again rather than rest, because a quoted option may hold blanks: of
    // from="a b" split_token took only from="a.
    auto after = after_options(line);
    if (!after) return refuse(after.error().message());
    std::tie(type, rest) = split_token(*after);
    if (!is_ssh_key_type(type))
      return refuse(fmt::format("{} is not a known key type", excerpt(type)));
  }

  const auto [data, comment] = split_token(rest);
  if (data.empty()) return refuse("the key data is missing");
  // Type and data are joined anew with a single space, which leaves the comment and extra blanks
  // out of the parse.
  if (auto key = read_ssh_public_key(std::string(type) + " " + std::string(data)); !key) {
    return refuse(
        fmt::format("the key data is not a valid {} key ({}); a character is missing or extra",
                    type, key.error().message()));
  }
  if (auto second = second_key(comment))
    return Error::of(AuthorizedKeysError{E::SecondKey{number, excerpt(line), *second}});
  return {};
}

}  // namespace

std::string AuthorizedKeysError::to_string() const {
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<T, Line>)
          return fmt::format("line {} ({}): {}", error.line, error.excerpt, error.message);
        else if constexpr (std::is_same_v<T, SecondKey>)
          return fmt::format(
              "line {} ({}): the comment contains a second {} key; two keys are on one line (a "
              "newline is missing). Put each key on its own line",
              error.line, error.excerpt, error.key_type);
        else
          return "the value contains no key line; the agent does not write it, and it would lock "
                 "every operator out. Reset the key to stop managing the file";
      },
      kind);
}

// Text that starts with a blank gives an empty first token, so check_line relies on its line being
// trimmed.
std::pair<std::string_view, std::string_view> split_token(std::string_view text) {
  const auto blank = text.find_first_of(BLANKS);
  if (blank == text.npos) return {text, {}};
  return {text.substr(0, blank), skip_blanks(text.substr(blank))};
}

Result<uint64_t> validate(std::string_view value) {
  // Blank text is valid and counts 0, while a value of comments alone reaches the NoKeyLine error
  // below.
  if (trim(value).empty()) return 0;

  uint64_t keys = 0, number = 0;
  for (std::string_view rest = value; !rest.empty();) {
    const auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
    // Skipped lines count too, so the number in an error is the line's place in the whole value.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);

    line = trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    TRY(check_line(line, number));
    ++keys;
  }
  if (keys == 0) return Error::of(AuthorizedKeysError{E::NoKeyLine{}});
  return keys;
}

}  // namespace corvel::store::config_content::authorized_keys
