// Changes one value of a JSON document. What stands before the document is kept.

#include "corvel-record/json.hpp"

#include "fuzz/mutators/mutator.hpp"

namespace corvel::fuzz {
namespace {

using record::Value;

// Values at the limits of numbers, addresses and times, with empty and escaped texts. They are
// parsed once, when the program starts.
const Value EDGES = record::from_json(R"([
  null, true, false, [], {}, "", " ", "\u001b[2J\n", "é", 0, 1, 2, -1, 255, 4095, 65535, 4294967295,
  9223372036854775807, -9223372036854775808, 18446744073709551615, 1e308, 1e39, -0.0, 5e-324,
  "0.0.0.0", "255.255.255.255", "0.0.0.0/0", "255.255.255.254/31", "255.255.255.255/32", "::/0",
  "0000-01-01T00:00:00+23:59", "9999-12-31T23:59:60-23:59"
])")
                        .take();

struct Document {
  std::string heading;
  Value root;

  // The heading is all that stands before the first brace, bracket or quote: an input of a name, a
  // line feed and {"a":1} keeps the name and the line feed. With none of these characters the
  // heading is the whole input, and the empty rest does not parse.
  static Result<Document> read(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t start = std::min(input.find_first_of("{[\""), size);
    return Document{std::string(input.substr(0, start)),
                    TRY(record::from_json(input.substr(start)))};
  }

  std::string to_string() const { return heading + root.to_string(); }
};

// Lists the root first, then each value below it, so the list is never empty, as pick() requires.
// The pointers lead into the tree and hold only until a container changes, so mutate() makes one
// change for each list.
void collect(Value& value, std::vector<Value*>& values) {
  values.push_back(&value);
  if (auto* elements = value.as_array()) {
    for (auto& element : *elements) collect(element, values);
  } else if (auto* members = value.as_object()) {
    for (auto& member : *members) collect(member.value, values);
  }
}

// The kind of the value selects the change. Null, booleans and empty containers have nothing to
// alter, so they become an edge value.
void change(Value& value, Dice& dice) {
  if (const auto text = value.as_string()) {
    value = mutated(std::string(*text));
  } else if (const auto number = value.as_u64()) {
    // The sum wraps from 18446744073709551615 to 0, and the shift stays at 63 or less, where it is
    // defined.
    value = dice.below(2) ? *number + 1 : *number << dice.below(64);
  } else if (auto* elements = value.as_array(); elements && !elements->empty()) {
    // Repeats an element at the end, and half the time keeps only that copy: [1,2,3] with 2 picked
    // becomes [1,2,3,2], then perhaps [2].
    elements->push_back(Value(dice.pick(*elements)));
    if (dice.below(2)) elements->erase(elements->begin(), elements->end() - 1);
  } else if (auto* members = value.as_object(); members && !members->empty()) {
    members->take(std::string(members->begin()[dice.below(members->size())].key));
  } else {
    value = dice.pick(EDGES.elements());
  }
}

void mutate(Value& root, Dice& dice) {
  std::vector<Value*> values;
  collect(root, values);

  Value& value = *dice.pick(values);
  switch (dice.below(4)) {
    case 0:
      value = dice.pick(EDGES.elements());
      break;
    case 1:
      // The source may lie inside the target or around it, so a full copy is made before the
      // assignment replaces anything.
      value = Value(*dice.pick(values));
      break;
    default:
      change(value, dice);
  }
}

/// Copies one part of `donor` to the same place in `value`.
void graft(Value& value, const Value& donor, Dice& dice) {
  const auto& members = donor.members();
  if (value.is_object() && !members.empty()) {
    // The member is picked from the donor, so names that the value lacks can come in.
    const auto& [key, part] = members.begin()[dice.below(members.size())];
    auto* place = value.find(key);
    // A shared name leads deeper three times in four. Otherwise the donor's whole part replaces
    // the one here.
    if (place && dice.below(4)) return graft(*place, part, dice);
    value.set(key, part);
  } else if (!value.elements().empty() && !donor.elements().empty()) {
    // The two elements are picked independently, so their positions may differ.
    graft(dice.pick(*value.as_array()), dice.pick(donor.elements()), dice);
  } else {
    value = donor;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned seed) {
  Dice dice(seed);
  auto document = Document::read(data, size);
  // Text that does not parse can only be changed as bytes. One parsed input in eight goes the same
  // way, so that broken JSON is still tried.
  if (!document || dice.below(8) == 0) return LLVMFuzzerMutate(data, size, max_size);

  mutate(document->root, dice);
  return hand_over(document->to_string(), data, max_size);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data, size_t size,
                                            const uint8_t* other_data, size_t other_size,
                                            uint8_t* out, size_t max_size, unsigned seed) {
  auto document = Document::read(data, size);
  const auto donor = Document::read(other_data, other_size);
  // Parts are exchanged only under equal headings, since a heading may name the type that the text
  // is read as. A result of 0 tells libFuzzer that this pair gave no new input.
  if (!document || !donor || document->heading != donor->heading) return 0;

  Dice dice(seed);
  graft(document->root, donor->root, dice);
  return hand_over(document->to_string(), out, max_size);
}

}  // namespace corvel::fuzz
