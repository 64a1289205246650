/*
 * Obtains the secret of an OAuth client and hands it to the operator. A command declares the
 * flags, calls obtain for a secret from one of three sources, and calls hand_over once the client
 * holds it. A generated secret bound for a file is written before obtain returns, so a run that
 * fails later can be finished from that file.
 */
#include "corveladm/identity/client_secret.hpp"

#include "corvel-base/private_file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-crypto/secrets.hpp"

namespace corveladm::commands::sso {

Secret generate_secret() {
  return Secret(crypto::generate_secret());
}

std::optional<Secret> parse_secret(std::string_view text) {
  // For text that is empty or all line endings the search gives npos, and npos + 1 wraps to 0,
  // which leaves an empty view for the length test to refuse. Trailing spaces are not cut and fail
  // the character test.
  text = text.substr(0, text.find_last_not_of("\r\n") + 1);
  if (text.size() < 43 || text.size() > 71) return std::nullopt;
  if (!all_bytes(text, [](char c) { return is_alnum(c) || c == '-' || c == '_'; }))
    return std::nullopt;
  return Secret(std::string(text));
}

Result<Secret> read_secret_file(const Path& path) {
  const auto content = TRY(read_private(path, "the secret"));
  // The message names the file and the expected form, never the content, which may be a secret
  // with a typing error.
  if (auto secret = parse_secret(content.expose())) return *secret;
  return fail("{} does not hold a client secret: 43 to 71 characters of A-Z, a-z, 0-9, - and _",
              path);
}

Result<Secret> generate_secret_file(const Path& path) {
  auto secret = generate_secret();
  // The line feed is for readers of the file; parse_secret cuts it off again, so --secret-from
  // yields the same secret. The secret is returned only if this write succeeds.
  TRY(write_private_file(path, Secret(fmt::format("{}\n", secret.expose())), "the secret"));
  return secret;
}

void SecretArgs::declare(Args& a) {
  a.add(secret_file, "--secret-file <FILE>",
        "Generate the secret and write it to FILE before registering it. FILE must not exist; it "
        "is created readable by you alone. A run that fails leaves FILE behind: finish it with "
        "--secret-from FILE");
  a.add(secret_from, "--secret-from <FILE>",
        "Register the secret in FILE instead of generating one: to finish a run that failed, or to "
        "install a secret already in use");
  a.add(show_secret, "--show-secret",
        "Generate the secret and print it once the client holds it. A run that fails before then "
        "prints nothing");
  // obtain and file test the flags one after another and do not look for combinations, so they
  // depend on this rule.
  a.at_most_one_of(secret_file, secret_from, show_secret);
}

Result<Secret> SecretArgs::obtain(const OutputArgs& output) const {
  if (secret_from) return read_secret_file(*secret_from);
  if (secret_file) return generate_secret_file(*secret_file);
  if (!show_secret)
    return fail(
        "this client holds a secret, and duzazadov keeps only its hash: pass --secret-file FILE, "
        "--secret-from FILE or --show-secret");

  // hand_over prints a plain line to standard output, which would spoil JSON there. Refusing here
  // comes before a secret is made.
  if (!TRY(output.is_table()))
    return fail(
        "--show-secret prints the secret beside a table; with --json or --format, keep it with "
        "--secret-file FILE");
  return generate_secret();
}

void SecretArgs::hand_over(const Secret& secret, std::string_view whose) const {
  // A secret kept in a file is not printed: only its place is told, on standard error, which
  // leaves standard output to the command's result.
  if (file()) {
    eprintln("{} is in {}", whose, *file());
  } else {
    println("client_secret  {}", secret.expose());
  }
}

}  // namespace corveladm::commands::sso
