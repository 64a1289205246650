/*
 * Converts DNS names between text and bytes, builds a query and decodes a whole message.
 * Name::parse and Reader::name are the two ways labels enter a Name, and both hold it to the wire
 * limits that encode_query checks again. decode_message runs one Reader over the header, the
 * questions and the three record sections; its position carries from one item to the next, so each
 * must consume exactly its own bytes. The first failure is passed up, and no partly read message
 * is returned.
 */
#include "dns-wire/message.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "corvel-base/text.hpp"

namespace corvel::dns_wire {
namespace {

constexpr size_t HEADER_SIZE = 12;
constexpr size_t LONGEST_LABEL = 63;
constexpr size_t LONGEST_NAME = 255;
/// More jumps than a message of 64 KiB could hold without a loop.
constexpr int MOST_POINTERS = 128;

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

size_t wire_length(const std::vector<std::string>& labels) {
  size_t length = 1;
  for (const auto& label : labels) length += 1 + label.size();
  return length;
}

/// Names are printed as ASCII: a control character, a blank or a byte past ASCII (which need not be
/// UTF-8 at all) is written as its decimal escape.
bool needs_escape(unsigned char byte) {
  return byte <= ' ' || byte >= 0x7F;
}

}  // namespace

Result<Name> Name::parse(std::string_view text) {
  if (text.empty()) return fail("empty name");
  Name name;
  if (text == ".") return name;
  std::string label;
  bool ended_with_dot = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Cleared for each character, so that an escaped dot at the end is not taken for the final
    // dot: "a\." is one label of two bytes in a relative name.
    ended_with_dot = false;
    if (c == '.') {
      if (label.empty()) return fail("empty label");
      name.labels_.push_back(std::move(label));
      label.clear();
      ended_with_dot = true;
      continue;
    }
    if (c != '\\') {
      label.push_back(c);
    } else if (at + 1 == text.size()) {
      return fail("escape at the end");
    } else if (std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      const auto digits = text.substr(at + 1, 3);
      const bool decimal = digits.size() == 3 &&
                           std::ranges::all_of(digits, [](char d) { return d >= '0' && d <= '9'; });
      // 256 stands for anything but three decimal digits, so one range check refuses both a
      // cut-off "\12" and "\300". "\046" gives 46, a dot that belongs to the label.
      const int value =
          decimal ? (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0') : 256;
      if (value > 255) return fail("bad escape \\{}", digits);
      label.push_back(static_cast<char>(value));
      at += 3;
    } else {
      label.push_back(text[++at]);
    }
    if (label.size() > LONGEST_LABEL) return fail("label longer than {} bytes", LONGEST_LABEL);
  }
  if (!label.empty()) name.labels_.push_back(std::move(label));
  name.fqdn_ = ended_with_dot;
  if (wire_length(name.labels_) > LONGEST_NAME)
    return fail("name longer than {} bytes", LONGEST_NAME);
  return name;
}

Name Name::fully_qualified() const {
  Name copy = *this;
  copy.fqdn_ = true;
  return copy;
}

std::string Name::to_string() const {
  if (labels_.empty()) return fqdn_ ? "." : "";
  std::string out;
  for (const auto& label : labels_) {
    if (!out.empty()) out.push_back('.');
    for (const char c : label) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '.' || c == '\\') {
        out.push_back('\\');
        out.push_back(c);
      } else if (needs_escape(byte)) {
        // Padded to three digits because parse reads exactly three: a tab becomes "\009" and reads
        // back as one byte.
        out += fmt::format("\\{:03}", byte);
      } else {
        out.push_back(c);
      }
    }
  }
  if (fqdn_) out.push_back('.');
  return out;
}

bool Name::operator==(const Name& other) const {
  // The anchor counts too: "example.com" and "example.com." are different names.
  return fqdn_ == other.fqdn_ &&
         std::ranges::equal(labels_, other.labels_, [](const auto& a, const auto& b) {
           return ascii_lower(a) == ascii_lower(b);
         });
}

std::string Rcode::to_string() const {
  static constexpr std::array<std::string_view, 11> MNEMONICS = {
      "NOERROR",  "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED",
      "YXDOMAIN", "YXRRSET", "NXRRSET",  "NOTAUTH",  "NOTZONE"};
  if (value < MNEMONICS.size()) return std::string(MNEMONICS[value]);
  return fmt::format("RCODE{}", value);
}

const Ipv4Addr* Record::a() const {
  return std::get_if<Ipv4Addr>(&data);
}

const Name* Record::ns() const {
  // The type has to be checked as well, since a CNAME record holds a Name in the same variant.
  return type == TYPE_NS ? std::get_if<Name>(&data) : nullptr;
}

const Soa* Record::soa() const {
  return std::get_if<Soa>(&data);
}

Result<std::vector<uint8_t>> encode_query(uint16_t id, const Name& name, uint16_t type,
                                          bool recursion_desired) {
  // Only the labels are encoded, so a relative name goes out just as a fully qualified one does.
  if (wire_length(name.labels()) > LONGEST_NAME) return fail("name too long for a message");
  std::vector<uint8_t> out;
  out.reserve(HEADER_SIZE + wire_length(name.labels()) + 4);
  put16(out, id);
  put16(out, recursion_desired ? 0x0100 : 0);
  for (const uint16_t count : {1, 0, 0, 0}) put16(out, count);
  for (const auto& label : name.labels()) {
    if (label.empty() || label.size() > LONGEST_LABEL)
      return fail("label of {} bytes", label.size());
    out.push_back(static_cast<uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
  put16(out, type);
  put16(out, CLASS_IN);
  return out;
}

/// Reads a message front to back; names may point back into what was read.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  Result<uint8_t> u8() {
    if (at_ + 1 > bytes_.size()) return fail("message ends at byte {} inside a field", at_);
    return bytes_[at_++];
  }
  Result<uint16_t> u16() {
    if (at_ + 2 > bytes_.size()) return fail("message ends at byte {} inside a field", at_);
    const auto value = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return value;
  }
  Result<uint32_t> u32() {
    // The high half gets a statement of its own: the operands of | may be evaluated in either
    // order, so reading both in one expression could swap them.
    const uint32_t high = TRY(u16());
    return high << 16 | TRY(u16());
  }

  // Follows the labels with a cursor of its own, while at_ stays at the start of the name until
  // the closing zero byte is found. A decoded name keeps the default anchor and so is fully
  // qualified.
  Result<Name> name() {
    Name name;
    size_t at = at_;
    size_t length = 1;
    std::optional<size_t> resume;
    for (int pointers = 0;;) {
      if (at >= bytes_.size()) return fail("name at byte {} runs past the end", at);
      const uint8_t head = bytes_[at];
      if ((head & 0xC0) == 0xC0) {
        if (at + 1 >= bytes_.size()) return fail("name at byte {} runs past the end", at);
        // Pointers add nothing to the length, so two that point at each other would run for ever
        // without this count.
        if (++pointers > MOST_POINTERS) return fail("name at byte {} loops", at_);
        // Only the first pointer decides where reading goes on. With C0 0C at byte 30, resume is
        // 32 and the labels are read from byte 12.
        if (!resume) resume = at + 2;
        at = static_cast<size_t>((head & 0x3F) << 8 | bytes_[at + 1]);
        continue;
      }
      // Past this check both top bits are clear, which also keeps head within 63, the longest
      // label.
      if ((head & 0xC0) != 0) return fail("label type {:#04x} at byte {}", head & 0xC0, at);
      if (head == 0) {
        at_ = resume.value_or(at + 1);
        return name;
      }
      length += 1 + head;
      if (length > LONGEST_NAME) return fail("name at byte {} longer than {} bytes", at_, 255);
      if (at + 1 + head > bytes_.size()) return fail("name at byte {} runs past the end", at);
      // labels_ is reached as a friend of Name. The friend declaration means the Reader of this
      // namespace, so the class cannot move into the unnamed one above.
      name.labels_.emplace_back(reinterpret_cast<const char*>(&bytes_[at + 1]), head);
      at += 1 + head;
    }
  }

  Result<Record> record() {
    Record record{.name = TRY(name())};
    record.type = TRY(u16());
    record.rclass = TRY(u16());
    record.ttl = TRY(u32());
    const uint16_t length = TRY(u16());
    // Kept to check the data against: a name inside it may be compressed, so the bytes it takes
    // are known only once it is read.
    const size_t end = at_ + length;
    if (end > bytes_.size()) return fail("record data at byte {} runs past the end", at_);
    const auto sized = [&](size_t want) -> Result<> {
      if (length != want) return fail("type {} record with {} bytes of data", record.type, length);
      return {};
    };
    switch (record.type) {
      case TYPE_A:
        TRY(sized(4));
        record.data = Ipv4Addr{TRY(u32())};
        break;
      case TYPE_AAAA: {
        TRY(sized(16));
        uint128 bits = 0;
        for (int i = 0; i < 16; ++i) bits = bits << 8 | TRY(u8());
        record.data = Ipv6Addr{bits};
        break;
      }
      case TYPE_NS:
      case TYPE_CNAME:
        record.data = TRY(name());
        break;
      case TYPE_SOA: {
        // A braced list is evaluated from left to right, so mname is read before rname.
        Soa soa{.mname = TRY(name()), .rname = TRY(name())};
        soa.serial = TRY(u32());
        soa.refresh = TRY(u32());
        soa.retry = TRY(u32());
        soa.expire = TRY(u32());
        soa.minimum = TRY(u32());
        record.data = std::move(soa);
        break;
      }
      default:
        record.data = OpaqueData{{bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                  bytes_.begin() + static_cast<ptrdiff_t>(end)}};
        at_ = end;
    }
    // Catches an NS, CNAME or SOA record whose fields take fewer or more bytes than it declares;
    // the next record would otherwise be read from the wrong place.
    if (at_ != end) return fail("type {} record with {} bytes of data", record.type, length);
    return record;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

Result<Message> decode_message(std::span<const uint8_t> bytes) {
  if (bytes.size() < HEADER_SIZE)
    return fail("message of {} bytes is shorter than its header", bytes.size());
  Reader reader(bytes);
  Message message;
  message.header.id = TRY(reader.u16());
  const uint16_t flags = TRY(reader.u16());
  // For example, 0x8183 is a response with recursion desired and available, opcode 0 and rcode 3,
  // NXDOMAIN.
  message.header.response = flags & 0x8000;
  message.header.opcode = static_cast<uint8_t>(flags >> 11 & 0x0F);
  message.header.authoritative = flags & 0x0400;
  message.header.truncated = flags & 0x0200;
  message.header.recursion_desired = flags & 0x0100;
  message.header.recursion_available = flags & 0x0080;
  message.header.rcode = Rcode{static_cast<uint8_t>(flags & 0x0F)};
  const uint16_t questions = TRY(reader.u16());
  // Answers, authority, additional, in wire order. The sections array below must keep the same
  // order, as counts are matched to it by index.
  const std::array<uint16_t, 3> records = {TRY(reader.u16()), TRY(reader.u16()), TRY(reader.u16())};

  for (uint16_t i = 0; i < questions; ++i) {
    Question question{.name = TRY(reader.name())};
    question.type = TRY(reader.u16());
    question.rclass = TRY(reader.u16());
    message.questions.push_back(std::move(question));
  }
  std::vector<Record>* sections[] = {&message.answers, &message.authority, &message.additional};
  for (size_t section = 0; section < 3; ++section) {
    // A count larger than the records that follow fails at the end of the bytes instead of giving
    // a shorter section. Bytes after the last counted record are ignored.
    for (uint16_t i = 0; i < records[section]; ++i)
      sections[section]->push_back(TRY(reader.record()));
  }
  return message;
}

}  // namespace corvel::dns_wire
