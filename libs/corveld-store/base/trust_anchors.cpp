// The bundle is read by a PEM reader of its own: the framing rules (an opening abandoned by the
// next, the rest of an END line ignored) decide which marker counts belong to complete blocks.
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/certificate.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corveld-store/base/config_content.hpp"

namespace corvel::store::config_content::trust_anchors {

namespace {

constexpr std::string_view BEGIN = "-----BEGIN ", END = "-----END ", DASHES = "-----";

// What validate does with a block. Certificate and Refused blocks are counted, and a Refused one
// then ends the check. Decoded needs only sound base64, and Skipped not even that; neither is
// counted.
enum class Kind { Certificate, Refused, Decoded, Skipped };

struct Label {
  Kind kind;
  std::string_view refusal;
};

// Labels are compared whole. ENCRYPTED PRIVATE KEY, for one, is none of those listed and comes out
// as Skipped.
Label classify(std::string_view label) {
  if (label == "CERTIFICATE") return {Kind::Certificate, {}};
  if (label == "PUBLIC KEY") return {Kind::Refused, "a public key"};
  if (label == "RSA PRIVATE KEY" || label == "PRIVATE KEY" || label == "EC PRIVATE KEY")
    return {Kind::Refused, "a private key"};
  if (label == "X509 CRL") return {Kind::Refused, "a CRL"};
  if (label == "CERTIFICATE REQUEST") return {Kind::Refused, "a certificate request"};
  if (label == "ECHCONFIG") return {Kind::Decoded, {}};
  return {Kind::Skipped, {}};
}

struct PemBlock {
  std::string label;
  std::string base64;
};

/// Gives the blocks of a text one by one, as the framing rules of the bundle have them.
class PemReader {
 public:
  explicit PemReader(std::string_view text) : rest_(text) {}

  /// The next block with its base64 text, none at the end of the text, or the reason the framing
  /// fails.
  Result<std::optional<PemBlock>> next() {
    std::optional<std::string> label;
    std::string base64;
    while (!rest_.empty()) {
      auto line = take_line();
      if (line.starts_with(BEGIN)) {
        // An opening inside an unfinished block drops that block's label and text. Its BEGIN
        // marker stays in the value, so the count in validate comes out higher than the number of
        // blocks.
        label = TRY(opening(line));
        base64.clear();
      } else if (!label) {
        // Text outside a block, such as a remark between certificates, is passed over.
        continue;
      } else if (auto tail = strip_prefix(line, END);
                 tail && tail->starts_with(*label) &&
                 tail->substr(label->size()).starts_with(DASHES)) {
        return PemBlock{std::move(*label), std::move(base64)};
      } else {
        // An END line with another label also lands here and becomes part of the base64 text; it
        // does not close the block.
        base64 += trim(line);
      }
    }
    // The text ran out inside a block, which is a failure and not a quiet end.
    if (label) return fail("section end {} missing", quote(*label));
    return std::nullopt;
  }

 private:
  std::string_view take_line() {
    auto end = rest_.find('\n');
    auto line = rest_.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and the last line would be read for ever.
    rest_ = end == rest_.npos ? std::string_view() : rest_.substr(end + 1);
    return trim_end(line, '\r');
  }

  /// The label of a BEGIN line, which must close with exactly five dashes.
  static Result<std::string> opening(std::string_view line) {
    auto head = trim_end(trim_end(line.substr(BEGIN.size()), ' '), '\r');
    auto label = trim_end(head, '-');
    // In "-----BEGIN CERTIFICATE-----" the head has 16 characters and the label 11, which leaves
    // the 5 dashes. Four or six are refused.
    if (head.size() - label.size() != DASHES.size())
      return fail("illegal section start: {}", quote(line));
    return std::string(label);
  }

  // A view into the caller's text, which must outlive the reader.
  std::string_view rest_;
};

// Counts the marker anywhere, also in the middle of a line, where PemReader does not see it. That
// difference is what validate looks for.
uint64_t occurrences(std::string_view text, std::string_view marker) {
  uint64_t count = 0;
  for (auto at = text.find(marker); at != text.npos; at = text.find(marker, at + marker.size()))
    ++count;
  return count;
}

Error refused(auto kind) {
  return Error::of(TrustAnchorsError{kind});
}

}  // namespace

// The last branch takes whatever alternative has none of its own, so a new one needs a branch or
// it is reported as a missing certificate.
std::string TrustAnchorsError::to_string() const {
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<T, Block>)
          return fmt::format("PEM block {}: {}", error.block, error.message);
        else if constexpr (std::is_same_v<T, NotCertificate>)
          return fmt::format("PEM block {} is {}; only CERTIFICATE blocks are permitted",
                             error.block, error.kind);
        else if constexpr (std::is_same_v<T, MarkerMismatch>)
          return fmt::format(
              "found {} BEGIN and {} END markers but {} complete blocks; each BEGIN and END "
              "marker must start its own line",
              error.begin, error.end, error.blocks);
        else
          return "the value contains no certificate; the agent does not apply it. Reset the key "
                 "for a public-CA DC";
      },
      kind);
}

// Gives the number of certificates, 0 for a blank value. The first bad block ends the check.
Result<uint64_t> validate(std::string_view value) {
  using E = TrustAnchorsError;
  if (trim(value).empty()) return 0;

  PemReader reader(value);
  uint64_t blocks = 0;
  while (true) {
    auto block = reader.next();
    // The failing block is not counted yet, hence the + 1. Uncounted blocks do not move the number
    // on.
    if (!block) return refused(E::Block{blocks + 1, block.error().message()});
    if (!*block) break;

    const auto [kind, refusal] = classify((*block)->label);
    if (kind == Kind::Skipped) continue;
    // Decoding comes before the refusal, so a private key with broken base64 is reported as a
    // broken block.
    auto der = crypto::base64_decode((*block)->base64);
    if (!der) return refused(E::Block{blocks + 1, der.error().message()});
    if (kind == Kind::Decoded) continue;
    ++blocks;
    if (kind == Kind::Refused) return refused(E::NotCertificate{blocks, refusal});
    if (auto anchor = crypto::check_certificate_der(*der); !anchor) {
      return refused(E::Block{
          blocks, fmt::format("not a usable X.509 certificate ({})", anchor.error().message())});
    }
  }

  const auto begins = occurrences(value, BEGIN), ends = occurrences(value, END);
  // One certificate beside one block of an unlisted label gives 2 BEGIN, 2 END and 1 block, and is
  // refused here.
  if (begins != blocks || ends != blocks) return refused(E::MarkerMismatch{begins, ends, blocks});
  // Reached by text that is not blank but has no markers: all three counts are 0 and agree.
  if (blocks == 0) return refused(E::NoCertificate{});
  return blocks;
}

}  // namespace corvel::store::config_content::trust_anchors
