/*
 * Stores a JSON value as a variant and an object as a vector of members sorted by key, with no key
 * twice. Lookup is a binary search that relies on this order, which `Object::from` establishes and
 * `set`, `take` and `erase_if` preserve. Reads that find nothing end in a shared null or a shared
 * empty container, so chained lookups need no checks between steps. The changing calls on a value,
 * `set` and `push_back`, instead turn it into the kind they need. Integers have one representation
 * each, which lets equality compare the variants directly.
 */
#include "corvel-record/value.hpp"

#include <algorithm>
#include <cmath>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corvel::record {
namespace {

// One immutable null for all failed lookups. It lives in static storage, so the reference stays
// good after the container searched is gone.
const Value& null_value() {
  static const Value null;
  return null;
}

// Gives the first member whose key is not less than `key`: the member itself if present, else the
// spot where inserting keeps the order. Callers must still compare the key, and check for the end
// first.
template <class Members>
auto place_for(Members& members, std::string_view key) {
  return std::ranges::lower_bound(members, key, std::less<>{}, &Member::key);
}

const Value* step_into(const Value& value, std::string_view token) {
  // The order of the replacements matters. "~01" stands for "~1": replacing "~1" first finds
  // nothing, then "~0" becomes "~". The other way round, the result would wrongly be "/".
  if (value.is_object()) return value.find(replace_all(replace_all(token, "~1", "/"), "~0", "~"));

  auto index = parse_int<size_t>(token).ok();
  // Comparing with the printed index admits only its plain spelling, so "1" is taken and "01" is
  // not. A value that is no array has no elements, so every index falls outside.
  bool is_inside = index && *index < value.elements().size() && token == std::to_string(*index);
  return is_inside ? &value[*index] : nullptr;
}

}  // namespace

// --- Object

Object::Object() = default;
Object::Object(std::initializer_list<Member> members) : Object(from(members)) {}
// Defaulted here because `Member` is still incomplete where the header declares `Object`, and
// copying or destroying the vector needs the full type.
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

// Looks first for neighbours that are not strictly ascending. If there are none, the vector is
// already sorted without duplicates and is taken over whole, with no sort.
Object Object::from(std::vector<Member> members) {
  Object object;
  if (std::ranges::adjacent_find(members, std::greater_equal{}, &Member::key) == members.end()) {
    object.members_ = std::move(members);
    return object;
  }

  // Of two members with one key, the later sorts first and so survives.
  std::vector<Member*> order;
  // These pointers lead into `members`, which must not grow or shrink while they are in use.
  // Comparing them compares positions.
  order.reserve(members.size());
  for (Member& member : members) order.push_back(&member);
  std::ranges::sort(order, [](const Member* a, const Member* b) {
    int by_key = a->key.compare(b->key);
    return by_key != 0 ? by_key < 0 : a > b;
  });

  std::vector<Member>& kept = object.members_;
  kept.reserve(members.size());
  // For b:1, a:2, b:3 the order is a:2, b:3, b:1, and the last is dropped because its key equals
  // that of the member just kept. Comparing with `kept.back()` avoids reading a key that has been
  // moved from.
  for (Member* member : order) {
    if (kept.empty() || kept.back().key != member->key) kept.push_back(std::move(*member));
  }
  return object;
}

size_t Object::size() const {
  return members_.size();
}

const Value* Object::find(std::string_view key) const {
  auto place = place_for(members_, key);
  return place != members_.end() && place->key == key ? &place->value : nullptr;
}

// Casting const away is sound because the object is not const in this overload.
Value* Object::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

const Value& Object::operator[](std::string_view key) const {
  const Value* value = find(key);
  return value ? *value : null_value();
}

// The key is copied into a string only when a member is added. An insertion shifts the members
// after it and may move them all, which ends earlier references.
Value& Object::set(std::string_view key, Value value) {
  auto place = place_for(members_, key);
  if (place != members_.end() && place->key == key) return place->value = std::move(value);
  return members_.insert(place, Member{std::string(key), std::move(value)})->value;
}

std::optional<Value> Object::take(std::string_view key) {
  auto place = place_for(members_, key);
  if (place == members_.end() || place->key != key) return std::nullopt;

  // The value has to be moved out before `erase`, which overwrites or destroys the member that
  // holds it.
  std::optional<Value> value(std::in_place, std::move(place->value));
  members_.erase(place);
  return value;
}

void Object::erase_if(bool (*unwanted)(const Member&)) {
  std::erase_if(members_, unwanted);
}

Member* Object::begin() {
  return members_.data();
}

Member* Object::end() {
  return begin() + size();
}

const Member* Object::begin() const {
  return members_.data();
}

const Member* Object::end() const {
  return begin() + size();
}

// Both sides are sorted with unique keys, so comparing the vectors pairwise ignores the order in
// which members were added.
bool Object::operator==(const Object& other) const = default;

// --- Value

Value::Value() = default;
Value::Value(std::nullptr_t) {}
// The text must not be null and must end in a zero byte, as `std::string` measures it.
Value::Value(const char* text) : Value(std::string(text)) {}
Value::Value(std::string_view text) : Value(std::string(text)) {}
Value::Value(std::string text) : data_(std::move(text)) {}
Value::Value(Array elements) : data_(std::move(elements)) {}
Value::Value(Object members) : data_(std::move(members)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value::~Value() = default;

// Both take the new content before the old goes, for `value = value["inner"]`.
Value& Value::operator=(const Value& other) {
  return *this = Value(other);
}

// Passing through `taken` also lets a value survive being moved onto itself.
Value& Value::operator=(Value&& other) noexcept {
  auto taken = std::move(other.data_);
  data_ = std::move(taken);
  return *this;
}

Value Value::boolean(bool value) {
  Value made;
  made.data_ = value;
  return made;
}

// Non-negative numbers go to the unsigned alternative, so 5 is stored alike whether it came as
// signed or unsigned. Without this, two equal numbers could compare unequal, and `as_u64` would
// miss some.
Value Value::integer(int64_t value) {
  if (value >= 0) return natural(value);
  Value made;
  made.data_ = value;
  return made;
}

Value Value::natural(uint64_t value) {
  Value made;
  made.data_ = value;
  return made;
}

// An infinity or NaN leaves `made` as null, since JSON cannot write either.
Value Value::real(double value) {
  Value made;
  if (std::isfinite(value)) made.data_ = value;
  return made;
}

bool Value::is_null() const {
  return std::holds_alternative<std::monostate>(data_);
}

bool Value::is_bool() const {
  return std::holds_alternative<bool>(data_);
}

bool Value::is_number() const {
  return is_integer() || std::holds_alternative<double>(data_);
}

bool Value::is_integer() const {
  return std::holds_alternative<uint64_t>(data_) || std::holds_alternative<int64_t>(data_);
}

bool Value::is_string() const {
  return std::holds_alternative<std::string>(data_);
}

bool Value::is_array() const {
  return std::holds_alternative<Array>(data_);
}

bool Value::is_object() const {
  return std::holds_alternative<Object>(data_);
}

std::optional<bool> Value::as_bool() const {
  if (auto* flag = std::get_if<bool>(&data_)) return *flag;
  return std::nullopt;
}

// A stored natural is given only up to `INT64_MAX`: 2^63 - 1 is returned, 2^63 gives nothing.
std::optional<int64_t> Value::as_i64() const {
  if (auto* negative = std::get_if<int64_t>(&data_)) return *negative;
  if (auto natural = as_u64(); natural && *natural <= INT64_MAX) return *natural;
  return std::nullopt;
}

std::optional<uint64_t> Value::as_u64() const {
  if (auto* natural = std::get_if<uint64_t>(&data_)) return *natural;
  return std::nullopt;
}

// The last line is reached only by negative integers and by values that are no number, for which
// `as_i64` is empty. Integers beyond 2^53 may be rounded.
std::optional<double> Value::as_double() const {
  if (auto* real = std::get_if<double>(&data_)) return *real;
  if (auto natural = as_u64()) return *natural;
  return as_i64();
}

// The view points into this value's own string, so it must not be used after the value changes or
// goes.
std::optional<std::string_view> Value::as_string() const {
  if (auto* text = std::get_if<std::string>(&data_)) return *text;
  return std::nullopt;
}

const Array* Value::as_array() const {
  return std::get_if<Array>(&data_);
}

Array* Value::as_array() {
  return std::get_if<Array>(&data_);
}

const Object* Value::as_object() const {
  return std::get_if<Object>(&data_);
}

Object* Value::as_object() {
  return std::get_if<Object>(&data_);
}

const Array& Value::elements() const {
  static const Array none;
  return is_array() ? *as_array() : none;
}

const Object& Value::members() const {
  static const Object none;
  return is_object() ? *as_object() : none;
}

const Value* Value::find(std::string_view key) const {
  return members().find(key);
}

// Cannot go through `members()` as the const overload does, because the shared empty object there
// must not be changed.
Value* Value::find(std::string_view key) {
  return is_object() ? as_object()->find(key) : nullptr;
}

// A value of another kind acts as an empty object, so in `body["a"]["b"]` a missing "a" gives null
// and then null again.
const Value& Value::operator[](std::string_view key) const {
  return members()[key];
}

const Value& Value::operator[](size_t index) const {
  return index < elements().size() ? elements()[index] : null_value();
}

// The empty path means the value itself, and any other must start with a slash. "/nodes/0/name"
// takes the steps "nodes", "0" and "name". After a failed step `value` stays null and the
// remaining tokens are passed over.
const Value* Value::pointer(std::string_view path) const {
  if (path.empty()) return this;
  if (!path.starts_with('/')) return nullptr;

  const Value* value = this;
  for (std::string_view token : split(path.substr(1), "/")) {
    if (value) value = step_into(*value, token);
  }
  return value;
}

// If this was no object, its former content is discarded. The reference lasts only until the
// object next changes.
Value& Value::set(std::string_view key, Value value) {
  if (!is_object()) data_ = Object();
  return as_object()->set(key, std::move(value));
}

void Value::push_back(Value value) {
  if (!is_array()) data_ = Array();
  as_array()->push_back(std::move(value));
}

std::string Value::to_string() const {
  return to_json(*this);
}

bool Value::operator==(const Value& other) const = default;

}  // namespace corvel::record
