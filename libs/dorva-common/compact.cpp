/*
 * Walks a value by its type description and writes or reads it as bytes, with one generic routine
 * for each direction. `Writer` and `Reader` mirror each other kind by kind, so a change to one
 * needs its counterpart in the other, and both change what a MAC covers. MACs are checked by
 * encoding the claim again, which is why the reader refuses a second spelling of a number. The
 * first error ends the walk, and a failed `decode_into` may leave its target partly filled.
 */
#include "dorva-common/compact.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/inspect.hpp"
#include "dorva-common/bytes.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {
namespace {

using record::AnyRef;
using record::Kind;
using record::Type;

// Set on each byte of a varint but the last. The low seven bits carry the number, least
// significant group first.
constexpr uint8_t MORE = 0x80;

Error fault(std::string_view message) {
  return refuse(CapabilityTokenError::Serialization, "serialization error: {}", message);
}

Error unsupported() {
  return fault("the type has no compact form");
}

class Writer {
 public:
  Result<> write(AnyRef value) {
    // Settled before the switch because a UUID carries a length, which the record and tuple cases
    // would not write.
    if (const auto* uuid = value.get_if<Uuid>()) return write_sized(view_of(uuid->bytes));
    if (const auto* text = value.get_if<std::string>()) return write_sized(*text);

    const Type& type = value.type();
    switch (type.kind) {
      case Kind::Unit:
        return {};
      case Kind::Unsigned:
        if (type.size == 1) {
          // A single byte is stored as it is: 200 is c8, where a varint would take two bytes, c8
          // 01.
          bytes += static_cast<char>(record::load_unsigned(value));
          return {};
        }
        [[fallthrough]];
      case Kind::Enum:
        write_varint(record::load_unsigned(value));
        return {};
      case Kind::Optional: {
        // A null element means that the optional is empty, so the flag is 0 and nothing follows
        // it.
        const void* held = type.access.at(value.object(), 0);
        write_varint(held != nullptr);
        return held ? write({*type.element, held}) : Result<>();
      }
      case Kind::List:
        write_varint(value.size());
        // A list differs from a tuple only in the count written before it; a tuple's length is
        // known from its type.
        [[fallthrough]];
      case Kind::Tuple:
        for (size_t i = 0; i < value.size(); ++i) TRY(write(value[i]));
        return {};
      case Kind::Record:
      case Kind::Newtype:
        for (const auto& field : type.fields) TRY(write(record::member(field, value.object())));
        return {};
      case Kind::Union:
        // For a union `count` gives the index of the alternative held, which the reader uses to
        // look up `variants`.
        write_varint(type.access.count(value.object()));
        return write(record::payload_of(value));
      default:
        return unsupported();
    }
  }

  std::string bytes;

 private:
  void write_varint(uint64_t number) {
    // The cast keeps the low eight bits. 300 is written as ac 02: the low group 0x2c with the top
    // bit set, then 300 >> 7 = 2. The loop stops as soon as the rest fits seven bits, so the
    // result is the shortest form, and zero is one byte.
    for (; number >= MORE; number >>= 7) bytes += static_cast<char>(number | MORE);
    bytes += static_cast<char>(number);
  }

  Result<> write_sized(std::string_view content) {
    write_varint(content.size());
    bytes += content;
    return {};
  }
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool at_end() const { return rest_.empty(); }

  Result<> read(const Type& type, void* object) {
    // Types are compared by the address of their description. As in the writer, this has to come
    // before the switch.
    if (&type == record::type_of<Uuid>) return read_uuid(*static_cast<Uuid*>(object));

    switch (type.kind) {
      case Kind::Unit:
        return {};
      case Kind::Unsigned:
        record::store_integer(type, object, TRY(read_unsigned(type.size)));
        return {};
      case Kind::String:
        return read_string(*static_cast<std::string*>(object));
      case Kind::Enum:
        record::store_integer(type, object, TRY(read_variant_index(type)));
        return {};
      case Kind::Optional:
        // An optional is read like a list of at most one element, so a flag of 2 or more is out of
        // range.
        return read_counted(type, object, 1);
      case Kind::List:
        // No element is shorter than a byte, so a forged count cannot fill the memory.
        return read_counted(type, object, rest_.size());
      case Kind::Tuple:
        for (size_t i = 0; i < type.elements.size(); ++i) {
          TRY(read(*type.elements[i], const_cast<void*>(type.access.at(object, i))));
        }
        return {};
      case Kind::Record:
      case Kind::Newtype:
        for (const auto& field : type.fields) TRY(read(*field.type, place_of(field, object)));
        return {};
      case Kind::Union: {
        const auto& variant = type.variants[TRY(read_variant_index(type))];
        // The alternative is made the active one first, and its payload is then read in place.
        return read(*variant.payload, variant.emplace(object));
      }
      default:
        return unsupported();
    }
  }

 private:
  Result<std::string_view> take(uint64_t count) {
    // The count comes from the input and may be anything up to 64 bits, so it is compared before
    // it is used. The result is a view of the input, not a copy.
    if (count > rest_.size()) return fault("unexpected end of input");
    const auto taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

  Result<uint8_t> read_byte() { return static_cast<uint8_t>(TRY(take(1)).front()); }

  Result<uint64_t> read_varint(uint64_t max = std::numeric_limits<uint64_t>::max()) {
    uint64_t number = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t byte = TRY(read_byte());
      const uint64_t group = byte & ~MORE;
      // Tested before the shift, which could push high bits out unseen. For a u16, after ff ff the
      // number is 16383 and (65535 - 16383) >> 14 is 3, so a third byte of 03 gives 65535 and 04
      // is refused.
      if (group > (max - number) >> shift) break;
      // A final zero group adds nothing: 80 00 would be a second spelling of 0. The single byte 00
      // is allowed, as `shift` is still 0.
      if (byte == 0 && shift > 0) return fault("a number is longer than it need be");

      number |= group << shift;
      if (byte < MORE) return number;
    }
    return fault("a number is out of range");
  }

  Result<uint64_t> read_unsigned(size_t size) {
    if (size == 1) return TRY(read_byte());
    // The shift gives the largest value of that width: 65535 for two bytes, and no limit below the
    // full 64 bits for eight.
    return read_varint(std::numeric_limits<uint64_t>::max() >> (64 - 8 * size));
  }

  Result<uint64_t> read_variant_index(const Type& type) {
    // Read without a maximum, so that an index too large for the type gets the message below,
    // which names the index and the type.
    const auto index = TRY(read_varint());
    if (index < type.variants.size()) return index;
    return fault(fmt::format("invalid variant identifier {} of enum {}", index, type.rules.name));
  }

  Result<> read_string(std::string& text) {
    text = TRY(take(TRY(read_varint())));
    if (!is_valid_utf8(text)) return fault("a string is not UTF-8");
    return {};
  }

  Result<> read_uuid(Uuid& uuid) {
    if (TRY(read_varint()) != uuid.bytes.size()) return fault("a UUID does not have 16 bytes");
    std::ranges::copy(TRY(take(uuid.bytes.size())), uuid.bytes.begin());
    return {};
  }

  Result<> read_counted(const Type& type, void* object, uint64_t most) {
    // Emptied first, because `add` appends and the object may already hold elements.
    type.access.reset(object);
    for (auto left = TRY(read_varint(most)); left > 0; --left) {
      TRY(read(*type.element, type.access.add(object)));
    }
    return {};
  }

  std::string_view rest_;
};

}  // namespace

Result<std::string> encode(AnyRef value) {
  Writer writer;
  TRY(writer.write(value));
  return std::move(writer.bytes);
}

Result<> decode_into(std::string_view bytes, record::AnyOut out) {
  Reader reader(bytes);
  TRY(reader.read(out.type(), out.object()));
  // Without this, a valid encoding with bytes added to it would decode to the same value.
  if (!reader.at_end()) return fault("trailing bytes");
  return {};
}

}  // namespace corvel::dorva
