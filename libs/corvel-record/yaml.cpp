/*
 * Writes a value as YAML by turning the calls that `write` makes on a sink into libyaml events,
 * whose output collects in a string. Before a text is emitted, it is checked for forms that a
 * reader would take for null, a boolean, a number or a timestamp, and such a text is quoted.
 * Construction opens the stream and the document, and `finish` must come last to close them. A
 * failure in between is remembered, stops further events and is reported only by `finish`.
 */
#include "corvel-record/yaml.hpp"

#include <algorithm>
#include <climits>

#include <yaml.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/sink.hpp"

namespace corvel::record {
namespace {

// Says yes to an empty text, which `looks_like_number` relies on when there is no exponent.
bool is_made_of(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == text.npos;
}

// Only the whole text counts, in any case: "NO" matches, "no way" does not. The empty text is
// listed because a plain empty scalar reads as null.
bool is_reserved_word(std::string_view text) {
  constexpr std::string_view WORDS[] = {"",     "~",     "null",  "true", "false", "y",
                                        "n",    "yes",   "no",    "on",   "off",   ".nan",
                                        ".inf", "+.inf", "-.inf", "<<",   "="};
  return std::ranges::any_of(
      WORDS, [&](std::string_view word) { return equals_ignoring_ascii_case(text, word); });
}

/// Decimal, with a radix prefix, or in base 60 ("1:30"). Errs on the side of yes.
bool looks_like_number(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !(is_digit(text[0]) || text[0] == '.' || text[0] == '_')) return false;

  // Comes before the split at "e", which is a digit in "0x1e5". One digit set serves all three
  // prefixes, so "0b12" also counts as a number; needless quotes do no harm.
  if (text.size() > 2 && text[0] == '0' && std::string_view("xXoObB").contains(text[1])) {
    return is_made_of(text.substr(2), "0123456789abcdefABCDEF_");
  }
  std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
  // Without an "e" the mantissa is the whole text, and `min` keeps the start within range, so the
  // exponent is empty. "1e5" splits into "1" and "5", while "1.2.3" fails on its second point.
  std::string_view exponent = text.substr(std::min(mantissa.size() + 1, text.size()));
  if (exponent.starts_with('-') || exponent.starts_with('+')) exponent.remove_prefix(1);
  return is_made_of(mantissa, "0123456789_.:") && std::ranges::count(mantissa, '.') <= 1 &&
         is_made_of(exponent, "0123456789");
}

/// Begins like "2026-01-31" and holds only what a timestamp may.
bool looks_like_timestamp(std::string_view text) {
  // Eight bytes admit the short form "2026-1-1", and the length test also guards the reads at
  // fixed places. "2026-01-31 draft" fails on its letters and stays plain.
  return text.size() >= 8 && all_bytes(text.substr(0, 4), is_digit) && text[4] == '-' &&
         is_made_of(text, "0123456789-+:.TtZ \t");
}

// The emitter quotes whatever would break the syntax. What is decided here is the quoting that
// keeps a text from being read as another type.
yaml_scalar_style_t style_for(std::string_view text) {
  // The two versions disagree on whether these break a line.
  if (text.contains("\u0085") || text.contains("\u2028") || text.contains("\u2029")) {
    // Double quotes are the one style that can write these characters as escapes.
    return YAML_DOUBLE_QUOTED_SCALAR_STYLE;
  }
  if (text.contains('\n')) {
    // A block that keeps blank lines at its end would need an end marker after the document.
    bool fits_block = !text.ends_with("\n\n") && !text.starts_with('\n') && !text.starts_with(' ');
    // A reader finds a block's indentation from its first line, so a text that starts with a space
    // or a blank line is quoted instead. "a\nb\n" becomes a block, "a\n\n" does not.
    return fits_block ? YAML_LITERAL_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE;
  }
  // A quoted scalar is read as a string, so "no", "1:30" and "2026-01-31" keep their type.
  if (is_reserved_word(text) || looks_like_number(text) || looks_like_timestamp(text)) {
    return YAML_SINGLE_QUOTED_SCALAR_STYLE;
  }
  return YAML_ANY_SCALAR_STYLE;
}

/// Version 1.1 takes an exponent only with a point before it and a sign after it.
std::string yaml_real(double value) {
  // "1e20" becomes "1.0e+20", while "2.5e-7" stays as it is. This counts on `real_text` writing a
  // positive exponent without a plus sign.
  std::string text = real_text(value);
  auto halves = split_once(text, "e");
  if (!halves) return text;

  auto [mantissa, exponent] = *halves;
  return fmt::format("{}{}e{}{}", mantissa, mantissa.contains('.') ? "" : ".0",
                     exponent.starts_with('-') ? "" : "+", exponent);
}

class YamlSink final : public Sink {
 public:
  // Options are set before the first event. A width of -1 turns off line folding, and the final
  // `true` leaves out the marker at the document's start.
  YamlSink() {
    is_sound_ = yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_output(&emitter_, append, &out_);
    yaml_emitter_set_unicode(&emitter_, true);
    yaml_emitter_set_width(&emitter_, -1);
    emit(yaml_stream_start_event_initialize, YAML_UTF8_ENCODING);
    emit(yaml_document_start_event_initialize, nullptr, nullptr, nullptr, true);
  }
  // The emitter holds the address of `out_`, so a copy would write into the original's string.
  YamlSink(const YamlSink&) = delete;
  YamlSink& operator=(const YamlSink&) = delete;
  ~YamlSink() override { yaml_emitter_delete(&emitter_); }

  // Works once, as it closes the stream and moves the text out. A text refused for its length
  // leaves no `problem` in the emitter, hence the fallback message.
  Result<std::string> finish() {
    emit(yaml_document_end_event_initialize, true);
    emit(yaml_stream_end_event_initialize);
    if (!is_sound_) return Error(emitter_.problem ? emitter_.problem : "the value is too large");
    return std::move(out_);
  }

  void null() override { scalar("null"); }
  void boolean(bool value) override { scalar(value ? "true" : "false"); }
  void natural(uint64_t value) override { scalar(std::to_string(value)); }
  void integer(int64_t value) override { scalar(std::to_string(value)); }
  void real(double value) override { scalar(yaml_real(value)); }
  // Keys get the same quoting as texts, since a plain key `no` would be read as false by version
  // 1.1.
  void key(std::string_view name) override { text(name); }

  void text(std::string_view value) override {
    // The emitter accepts only UTF-8. The repaired text is valid, so this calls itself just once.
    if (!is_valid_utf8(value)) return text(from_utf8_lossy(value));
    scalar(value, style_for(value));
  }

  void begin_list() override {
    emit(yaml_sequence_start_event_initialize, nullptr, nullptr, true, YAML_BLOCK_SEQUENCE_STYLE);
  }
  void end_list() override { emit(yaml_sequence_end_event_initialize); }
  void begin_object() override {
    // The implicit flag is `!tag`, because a tag marked implicit would not be written. `tag_` is
    // cleared only after the event has used its characters.
    const auto* tag = tag_.empty() ? nullptr : reinterpret_cast<const yaml_char_t*>(tag_.c_str());
    emit(yaml_mapping_start_event_initialize, nullptr, tag, !tag, YAML_BLOCK_MAPPING_STYLE);
    tag_.clear();
  }
  void end_object() override { emit(yaml_mapping_end_event_initialize); }

  bool label_next_object(std::string_view name) override {
    tag_ = fmt::format("!{}", name);
    return true;
  }

 private:
  static int append(void* out, unsigned char* bytes, size_t size) {
    static_cast<std::string*>(out)->append(reinterpret_cast<char*>(bytes), size);
    return true;
  }

  template <class Initialize, class... Arguments>
  void emit(Initialize initialize, Arguments... arguments) {
    yaml_event_t event;
    // After the first failure neither call runs again, and the flag stays false.
    // `yaml_emitter_emit` takes over the event even when it fails, so it is not freed here.
    is_sound_ =
        is_sound_ && initialize(&event, arguments...) && yaml_emitter_emit(&emitter_, &event);
  }

  void scalar(std::string_view text, yaml_scalar_style_t style = YAML_PLAIN_SCALAR_STYLE) {
    // libyaml takes the length as an `int`. A longer text clears the flag, so `emit` does nothing
    // with the narrowed size.
    is_sound_ = is_sound_ && text.size() < INT_MAX;
    // An empty view may hold a null pointer, so a literal stands in for it.
    auto* bytes = reinterpret_cast<const yaml_char_t*>(text.empty() ? "" : text.data());
    emit(yaml_scalar_event_initialize, nullptr, nullptr, bytes, static_cast<int>(text.size()), true,
         true, style);
  }

  yaml_emitter_t emitter_;
  std::string out_;
  std::string tag_;  ///< Of the mapping that begins next.
  bool is_sound_;
};

}  // namespace

Result<std::string> to_yaml(AnyRef value) {
  YamlSink sink;
  write(value, sink);
  return sink.finish();
}

}  // namespace corvel::record
