// Reads JSON text straight into typed values, as their tables say. A call that fails returns false;
// on the way out each level adds its step to the path, so a good read builds no path at all.
//
// Where the type of a value depends on something later in the text (a tag, the end of a record
// with flattened members), the text is first checked and then read a second time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvel-record/reading/lexer.hpp"
#include "corvel-record/type.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {

class Reader {
 public:
  /// What is being read. It decides the wording of a few errors, and whether they have a position.
  enum class Source {
    Text,
    Document,  ///< The text of a `Value`.
    Reread,    ///< Text that has been checked and is read again.
    /// A TOML document, as JSON. It reads like a `Value`, but for a few rules of its own: a UUID
    /// may also be an array of its 16 bytes, and an array form ignores elements past its last
    /// member.
    Toml,
  };

  Reader(std::string_view text, Source source)
      : text_(text), lexer_(text), source_(source), is_toml_(source == Source::Toml) {}

  /// Gives `skipped` the path of every key that no table names, in the order of the text.
  void list_skipped_keys(std::vector<std::string>* skipped) { skipped_ = skipped; }

  /// Reads the whole text as one value.
  Result<> read_all(const Type& type, void* object);

  /// Reads the value at the start of the text; what follows it is not looked at.
  Result<> read_first(const Type& type, void* object);

  /// After a failure, the offset of the byte to blame.
  size_t fault_offset() { return lexer_.fault().end == 0 ? 0 : lexer_.fault().end - 1; }

 private:
  using Next = Lexer::Next;

  struct Key {
    /// Lasts only until the next string is read; `start` leads back to it.
    std::string_view text;
    Lexer::Mark start;
  };

  /// The keys of the object at hand that belong to enclosing readers.
  struct Taken {
    const Taken* outer = nullptr;
    std::string_view tag;
    /// The record into which the value at hand is flattened, and the member that it is.
    const Type* record = nullptr;
    const Field* member = nullptr;

    bool has(std::string_view key, bool by_siblings) const;
    /// Whether a flattened map takes the keys that no table names.
    bool keeps_the_rest() const;
    bool is_flattened() const { return record || (outer && outer->is_flattened()); }
  };

  struct Step {
    enum class Kind { Key, Index, UnreadableKey } kind;
    std::string text;
  };

  // reader.cpp
  bool read(const Type& type, void* object, const Taken* taken = nullptr);
  bool read_unchecked(const Type& type, void* object, const Taken* taken);
  bool passes_check(const Type& type, const void* object);
  bool read_boolean(const Type& type, void* object);
  bool read_number(const Type& type, void* object);
  bool read_string(const Type& type, void* object);
  bool read_uuid_bytes(const Type& type, void* object);
  bool read_unit(std::string_view expecting);
  bool read_optional(const Type& type, void* object, const Taken* taken);
  bool read_list(const Type& type, void* object);
  bool read_map(const Type& type, void* object, const Taken* taken);
  bool read_map_key(const Type& type, void* object, const Key& key);
  bool read_tuple(const Type& type, void* object);
  bool read_custom(const Type& type, void* object);
  bool read_json(Value& value);
  bool read_scalar(Value& value);
  /// Checks one value for a second reading. Unlike skipping, this observes the nesting limit.
  bool check();
  /// Closes an array that has given the `count` elements it may have.
  bool close_array(size_t count, bool is_first);

  // records.cpp
  bool read_record(const Type& type, void* object, const Taken* taken);
  bool read_object_form(const Type& type, void* object, const Taken* taken);
  bool read_array_form(const Type& type, void* object, bool is_first);
  bool read_field(const Field& field, void* record);
  bool pass_unknown(const Type& type, const Key& key, const Taken* taken);
  bool read_flattened(const Type& type, void* object, Lexer::Mark start, const Taken* taken);
  bool holds_key_of(const Type& type);

  // unions.cpp
  bool read_union(const Type& type, void* object, const Taken* taken);
  bool read_name(const Type& type, const Variant*& chosen);
  bool read_tag(const Type& type, const Variant*& chosen);
  bool read_external(const Type& type, void* object, const Variant*& chosen);
  bool read_one_key(const Type& type, void* object, const Variant*& chosen);
  bool read_internal(const Type& type, void* object, const Taken* taken);
  bool read_internal_array(const Type& type, void* object);
  bool read_adjacent(const Type& type, void* object);
  bool read_adjacent_array(const Type& type, void* object);
  bool read_content(const Type& type, const Variant& chosen, void* object);
  bool read_untagged(const Type& type, void* object, const Taken* taken);

  // failures.cpp. All but `error` return false.
  bool wrong_type(std::string_view expecting);
  bool wrong_type(const Value& found, std::string_view expecting);
  bool wrong_value(const Value& found, std::string_view expecting);
  bool wrong_length(size_t length, std::string_view expecting);
  bool missing_field(std::string_view key);
  bool duplicate_field(std::string_view key);
  bool unknown_field(const Type& record, std::string_view key);
  bool unknown_variant(const Type& type, std::string_view name);
  bool under(const Key& key);
  bool under(size_t index);
  bool under_unreadable_key();
  Error error();
  static std::string written(std::span<const Step> steps);
  void list_skipped(std::string_view key);

  /// Calls `on_key` for each key of the object that opens here. It must read the member's value.
  template <class OnKey>
  bool members(OnKey on_key) {
    if (!lexer_.enter()) return false;
    for (bool is_first = true;; is_first = false) {
      Next next = lexer_.next_key(is_first);
      if (next == Next::Closed) return true;

      Key key{.start = lexer_.mark()};
      if (next == Next::Failed || !lexer_.string(key.text)) return under_unreadable_key();
      if (!on_key(key)) return false;
    }
  }

  template <class Read>
  bool value_of(const Key& key, Read read_value) {
    if (skipped_)
      return lexer_.colon() && (within(Step::Kind::Key, key.text, read_value) || under(key));
    return lexer_.colon() && (read_value() || under(key));
  }

  bool skip_value_of(const Key& key) {
    return value_of(key, [&] { return lexer_.skip(); });
  }

  /// Calls `read_element` for each remaining element of an open array, counting in `count`.
  template <class Read>
  bool rest_of_array(size_t& count, bool is_first, Read read_element) {
    for (;; ++count, is_first = false) {
      Next next = lexer_.next_element(is_first);
      if (next != Next::Item) return next == Next::Closed;
      if (!at_index(count, read_element)) return under(count);
    }
  }

  template <class Read>
  bool elements(Read read_element) {
    size_t count = 0;
    return lexer_.enter() && rest_of_array(count, true, read_element);
  }

  /// Reads a value with its step on the trail, which only a list of skipped keys needs.
  template <class Read>
  bool within(Step::Kind kind, std::string_view text, Read read_value) {
    trail_.push_back({kind, std::string(text)});
    bool is_read = read_value();
    trail_.pop_back();
    return is_read;
  }

  template <class Read>
  bool at_index(size_t index, Read read_element) {
    if (!skipped_) return read_element();
    return within(Step::Kind::Index, fmt::format("[{}]", index), read_element);
  }

  /// Goes back to checked text and returns here. A failure in it is placed here too.
  template <class Read>
  bool reread(Lexer::Mark start, Read read_again) {
    // What a reading that fails has skipped was never part of the value.
    size_t listed = skipped_ ? skipped_->size() : 0;
    Lexer::Mark here = lexer_.mark();
    Source source = std::exchange(source_, Source::Reread);
    lexer_.seek(start);
    bool is_read = read_again();

    lexer_.seek(here);
    source_ = source;
    if (!is_read) {
      lexer_.fault().end = here.offset;
      path_.clear();
      if (skipped_) {
        for (size_t i = listed; i < skipped_->size(); ++i) listed_.erase((*skipped_)[i]);
        skipped_->resize(listed);
      }
    }
    return is_read;
  }

  /// A value that may be a secret is not quoted in a message, though its kind is named.
  template <class Read>
  bool read_secret(Read read_value) {
    bool hid = std::exchange(hides_values_, true);
    bool is_read = read_value();
    hides_values_ = hid;
    return is_read;
  }

  std::string_view text_;
  Lexer lexer_;
  Source source_;
  const bool is_toml_;
  bool has_made_room_ = false;
  bool hides_values_ = false;
  /// Innermost step first.
  std::vector<Step> path_;
  std::vector<std::string>* skipped_ = nullptr;
  std::unordered_set<std::string> listed_;
  /// The way to the value at hand, outermost step first; kept only for `skipped_`.
  std::vector<Step> trail_;
};

}  // namespace corvel::record
