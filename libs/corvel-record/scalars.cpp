// The tables of the built-in scalars and of the base library's values.

#include "corvel-base/address.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/table.hpp"

namespace corvel::record {
namespace {

// Sized by `sizeof(T)` because the kind alone does not tell the widths apart: the writer in
// sink.cpp compares `size` with `sizeof(float)` to choose how it reads a Real.
template <class T>
consteval Type number(std::string_view name, std::string_view format) {
  // `std::is_signed_v<double>` is true as well, so the floating-point test on the next line has to
  // win; otherwise double would come out as Signed.
  Kind integer = std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned;
  return {.kind = std::is_floating_point_v<T> ? Kind::Real : integer,
          .size = sizeof(T),
          .expecting = name,
          .format = format};
}

// The parser defaults to `T::parse`. A type that needs different error texts passes its own
// function instead, as Uuid does below.
template <class T, auto parse = T::parse>
consteval Type text(std::string_view expecting, std::string_view format = {}) {
  return detail::text_table<T, parse, &T::to_string>(expecting, format);
}

// Puts a prefix on the parser's error, so a failure "x" reads "UUID parsing failed: x". A parsed
// value passes through unchanged.
Result<Uuid> parse_uuid(std::string_view text) {
  auto uuid = Uuid::parse(text);
  if (!uuid) return fail("UUID parsing failed: {}", uuid.error());
  return uuid;
}

// Accepts whatever text it gets, the empty one included; the Result is there to match the
// signature of a parser.
Result<Secret> parse_secret(std::string_view text) {
  return Secret(std::string(text));
}

// Reads the key first, so a failed `fill` returns nullptr with the object untouched. Otherwise the
// member is entered as null and its address returned, for the caller to fill in the value in
// place.
void* insert_member(void* object, Access::Fill fill, void* context) {
  std::string key;
  if (!fill(context, &key)) return nullptr;
  return &detail::as<Object>(object).set(key, nullptr);
}

void each_member(const void* object, Access::Visit visit, void* context) {
  for (const auto& [key, value] : detail::as<Object>(object)) visit(context, &key, &value);
}

}  // namespace

// `constinit` demands initialization at compile time, so static initializers in other source files
// can read these tables in whatever order they run.
constinit const Type detail::UNIT{.kind = Kind::Unit, .expecting = "unit"};

constinit const Type Table<bool>::type{.kind = Kind::Boolean, .expecting = "a boolean"};
constinit const Type Table<int8_t>::type = number<int8_t>("i8", "int8");
constinit const Type Table<int16_t>::type = number<int16_t>("i16", "int16");
constinit const Type Table<int32_t>::type = number<int32_t>("i32", "int32");
constinit const Type Table<int64_t>::type = number<int64_t>("i64", "int64");
constinit const Type Table<uint8_t>::type = number<uint8_t>("u8", "uint8");
constinit const Type Table<uint16_t>::type = number<uint16_t>("u16", "uint16");
constinit const Type Table<uint32_t>::type = number<uint32_t>("u32", "uint32");
constinit const Type Table<uint64_t>::type = number<uint64_t>("u64", "uint64");
constinit const Type Table<float>::type = number<float>("f32", "float");
constinit const Type Table<double>::type = number<double>("f64", "double");
constinit const Type Table<std::string>::type{.kind = Kind::String, .expecting = "a string"};

// Calls `text_table` directly because `text` always prints through `to_string` and has no
// parameter for the third argument.
constinit const Type Table<Secret>::type =
    detail::text_table<Secret, parse_secret, &Secret::expose>("a string", {}, words::secret);
constinit const Type Table<Uuid>::type = text<Uuid, parse_uuid>("a formatted UUID string", "uuid");
constinit const Type Table<Time>::type =
    text<Time>("an RFC 3339 formatted date and time string", "date-time");
constinit const Type Table<Date>::type = text<Date>("a formatted date string", "date");
constinit const Type Table<IpAddr>::type = text<IpAddr>("IP address", "ip");
constinit const Type Table<Ipv4Addr>::type = text<Ipv4Addr>("IPv4 address", "ipv4");
constinit const Type Table<Ipv6Addr>::type = text<Ipv6Addr>("IPv6 address", "ipv6");
constinit const Type Table<Cidr>::type = text<Cidr>("a string");
constinit const Type Table<MacAddr>::type = text<MacAddr>("a string");

constinit const Type Table<Value>::type{.kind = Kind::Json};
// In a schema this becomes an object whose "additionalProperties" is the schema of Value: {} by
// default, or `true` with `any_as_true`.
constinit const Type Table<Object>::type{
    .kind = Kind::Map,
    .element = type_of<Value>,
    .key = type_of<std::string>,
    .access = {.reset = [](void* object) { detail::as<Object>(object) = {}; },
               .count = detail::count<Object>,
               .insert = insert_member,
               .each = each_member},
};

}  // namespace corvel::record
