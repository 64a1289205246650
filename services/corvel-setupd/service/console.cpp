/*
 * Builds the texts an operator reads on the machine's console and writes them out. banner() makes
 * the full screen from the page's addresses, the PIN and the certificate's fingerprint. The
 * announcements of a new PIN or a pause share one helper, which writes the banner and the notice
 * to the console file and a shorter or equal line to standard output. Nothing here takes a lock,
 * so callers must put concurrent console writes in order.
 */
#include "corvel-setupd/service/console.hpp"

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-cli-core/print.hpp"

namespace corvel::setupd::console {
namespace {

// A std::string and not a view, because banner() joins it to literals with +.
const std::string RULE(72, '=');
constexpr std::string_view MEDIA_LINE =
    "The install media is no longer needed: you can detach it now.";

}  // namespace

const std::string_view INSECURE_ISSUER_NOTICE =
    "This install accepts an insecure sign-in (SSO) issuer (accept_insecure_issuer in "
    "corvel/unattended.json): SSO is served over plaintext HTTP and may not survive the install. "
    "Password sign-in is unaffected.";

std::vector<std::string> page_addresses(const std::vector<std::string>& names, uint16_t port) {
  std::vector<std::string> urls;
  for (const std::string& name : names) {
    const std::string host = name.find(':') != std::string::npos ? "[" + name + "]" : name;
    urls.push_back(port == 443 ? fmt::format("https://{}/", host)
                               : fmt::format("https://{}:{}/", host, port));
  }
  return urls;
}

// An odd length puts the extra digit in the second half: "12345" becomes "12 345".
std::string grouped_pin(std::string_view pin) {
  const size_t half = pin.size() / 2;
  return fmt::format("{} {}", pin.substr(0, half), pin.substr(half));
}

// Without a PIN the text sends the reader to the machine's console, which suits a copy that goes
// to the log.
std::string banner(const std::vector<std::string>& urls, const std::optional<std::string>& pin,
                   std::string_view fingerprint, bool from_media, bool resumed) {
  std::string text = "\n" + RULE + "\n  Corvel Cloud installer\n\n";
  text += "  On a computer on the same network, open:\n";
  for (const std::string& url : urls) text += "      " + url + "\n";
  // Stands before the PIN, so that someone with a paired browser learns first that a reload is
  // enough.
  if (resumed) {
    text +=
        "\n  The install continues by itself. A browser paired before the restart\n"
        "  stays paired; reload its page. Another browser needs the PIN.\n";
  }
  if (pin) {
    text += fmt::format("\n  When asked, enter this PIN:  {}\n", grouped_pin(*pin));
  } else {
    text += "\n  When asked, enter the PIN shown on the machine's console.\n";
  }
  text += "\n  Your browser will warn about the certificate. It is this one:\n";
  text += fmt::format("      {}\n", fingerprint);
  if (from_media) text += fmt::format("\n  {}\n", MEDIA_LINE);
  return text + RULE + "\n";
}

Result<> write_console(const Path& path, std::string_view text) {
  // O_TRUNC drops the earlier text of a regular file, so each write must bring all that should
  // stay on show. A new file's mode is 0666 less the umask, and a failed open returns its error
  // from here.
  const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  return write_all(file.get(), text);
}

namespace {

/// The notice goes to the console after the banner; the log is told `logged` instead when the
/// console has it.
void announce(std::string_view notice, std::string_view logged,
              const std::optional<Path>& banner_to, std::string_view banner) {
  // The order matters: the write is tried only when a console path is given, and only its success
  // swaps the notice for `logged`. If it fails, the full notice goes to standard output below, so
  // a new PIN is not lost.
  if (banner_to && write_console(*banner_to, fmt::format("{}\n{}\n", banner, notice))) {
    cli::print_raw(fmt::format("\n{}\n\n", logged));
    return;
  }
  cli::print_raw(fmt::format("\n{}\n\n", notice));
}

}  // namespace

// The PIN stands only in the first text; the second, for the log, says just where to find it.
void announce_new_pin(std::string_view pin, const std::optional<Path>& banner_to,
                      std::string_view banner, PinReason reason) {
  const std::string_view why = reason == PinReason::WrongPins
                                   ? "Too many wrong PINs were entered."
                                   : "Pairing is open again for everyone.";
  announce(fmt::format("{} The new PIN is:  {}", why, grouped_pin(pin)),
           fmt::format("{} The new PIN is on the console.", why), banner_to, banner);
}

void announce_pairing_paused(const std::optional<Path>& banner_to, std::string_view banner) {
  // The notice holds no PIN, so the log can have the same words as the console.
  announce(PAIRING_PAUSED, PAIRING_PAUSED, banner_to, banner);
}

// The header's extern declaration gives this external linkage and lets the function above name it
// before this definition.
const std::string_view PAIRING_PAUSED =
    "Pairing is paused for everyone: too many wrong PINs came from the network. Type p and "
    "press Enter here for a new PIN; it opens pairing again.";

std::string unattended_started(std::string_view answers_fingerprint,
                               const std::optional<std::string>& note) {
  std::string text =
      fmt::format("\nUnattended install started (answers {}).\n", answers_fingerprint);
  // The note also decides whether the issuer notice appears: without it the text is the one line
  // on the start.
  if (note) text += fmt::format("\n{}\n{}\n", INSECURE_ISSUER_NOTICE, *note);
  return text;
}

}  // namespace corvel::setupd::console
