/*
 * Checks reading by way of tables: a row holds a text and the one string that reading it should
 * give, which is the value written back as JSON or the error behind its path. `outcome` makes that
 * string from a result, and the two `expect_` helpers run the rows, one straight from text and the
 * other through a generic `Value`. Since successes are compared as written text, those rows also
 * pin down writing: key order, defaults filled in and members left out. The tests on categories,
 * depth, prefixes and skipped keys call the reader directly.
 */
#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/tests/samples.hpp"

namespace samples {
namespace {

using record::from_json;
using record::ReadError;
using record::Value;

/// A text, and what reading it gives: the value written back, or the error after its path.
using Cases = std::initializer_list<std::pair<std::string, std::string>>;

// The error must hold a `ReadError`, because the result of `find` is used without a check.
template <class T>
std::string outcome(const Result<T>& read) {
  if (read) return record::to_json(*read);
  // An empty path means that the fault lies at the top or has no known place below it, and then no
  // ": " is put before the message.
  const std::string& path = read.error().template find<ReadError>()->path;
  return (path.empty() ? "" : path + ": ") + read.error().message();
}

template <class T>
void expect_reads(Cases cases) {
  // `EXPECT_EQ` lets the remaining rows run after a mismatch, and the text is printed to tell
  // which row it was.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(outcome(from_json<T>(text)), expected) << text;
}

// The text is first read into a generic value, which is dereferenced unchecked, so rows here must
// be valid JSON. Only faults of type or shape can be tested this way.
template <class T>
void expect_reads_from_value(Cases cases) {
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(outcome(record::from_value<T>(*from_json(text))), expected) << text;
  }
}

TEST(Read, SyntaxFaultsPointAtTheirByte) {
  // In "a.?" the reader is inside `a` but between members, so there is no key to name. The string
  // with the bad byte in column 2 is reported at its closing quote, column 4.
  expect_reads<Value>({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[\n  trve]", "[0]: expected ident at line 2 column 5"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\n", "EOF while parsing an object at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":{"b":1 "c"}})", "a.?: expected `,` or `}` at line 1 column 13"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"1.e2", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {"\"\xC3(\"", "invalid unicode code point at line 1 column 4"},
      {"\"\t\"",
       R"(control character (\u0000-\u001F) found while parsing a string at line 1 column 2)"},
  });
}

TEST(Read, FaultsAreToldApart) {
  // Takes only texts that fail to read as a `Port`, since it asks for the error without checking.
  auto category = [](std::string_view text) {
    return from_json<Port>(text).error().find<ReadError>()->category;
  };
  EXPECT_EQ(category("{"), ReadError::Category::Eof);
  EXPECT_EQ(category("{]"), ReadError::Category::Syntax);
  // "{}" is well-formed JSON, so what fails is the data: `number` is required.
  EXPECT_EQ(category("{}"), ReadError::Category::Data);
}

// The last of two equal keys wins, and keys come out in byte order, "B" before "a". Integers stay
// exact up to 18446744073709551615, and one more turns into a double. An exponent makes a real,
// 1e-999 sinks to 0.0 without an error, and -0 becomes a real to keep its sign.
TEST(Read, GenericValues) {
  expect_reads<Value>({
      {R"({"b":1,"a":{},"B":[],"b":2})", R"({"B":[],"a":{},"b":2})"},
      {R"("a\u00e9\ud83d\ude00\/\u0001\nz")", R"("aé😀/\u0001\nz")"},
      {"[18446744073709551615,18446744073709551616]",
       "[18446744073709551615,1.8446744073709552e19]"},
      {"[-9223372036854775808,1e3,1e-7,0.00001,1e-999,-0]",
       "[-9223372036854775808,1000.0,1e-7,0.00001,0.0,-0.0]"},
  });
}

TEST(Read, NestingIsLimitedExceptInSkippedValues) {
  auto nested = [](size_t depth) { return repeat("[", depth) + repeat("]", depth); };
  EXPECT_TRUE(from_json(nested(127)));
  EXPECT_EQ(from_json(nested(128)).error().message(),
            "recursion limit exceeded at line 1 column 128");
  // A type that holds itself must give an error at this depth instead of using up the stack.
  EXPECT_FALSE(from_json<Tree>(repeat(R"({"next":)", 100'000)));
  // Under an internally tagged union even an unknown key counts towards the limit, so 200 levels
  // fail here, while a plain record skips 100,000 below.
  EXPECT_FALSE(from_json<Target>(R"({"kind":"any","x":)" + nested(200) + "}"));
  EXPECT_TRUE(from_json<Port>(R"({"x":)" + nested(100'000) + R"(,"number":1})"));
}

// A scalar of the wrong type is reported at its last byte, but a list at the byte before its
// bracket: null in columns 9 to 12 gives 12, and "[" in column 10 gives 9. A first `name` of null
// still counts for the duplicate check, and `port` and `number` fill the same member. "[80]" is
// too short because it ends before the optional `name`, not just before a defaulted member.
TEST(Read, Records) {
  expect_reads<Port>({
      {R"({"x":{"y":[1,{}]},"x":0,"name":null,"n\u0075mber":80})", R"({"number":80,"open":true})"},
      {R"({"Number":1})", "missing field `number` at line 1 column 12"},
      {R"({"name":null,"name" :1})", "duplicate field `name` at line 1 column 20"},
      {R"({"x":[1,]})", "x: trailing comma at line 1 column 9"},
      {R"({"open":null})", "open: invalid type: null, expected a boolean at line 1 column 12"},
      {R"({"name": []})", "name: invalid type: sequence, expected a string at line 1 column 9"},
      {R"("a\"")", R"(invalid type: string "a\"", expected struct Port at line 1 column 5)"},
      {R"([80,"http"])", R"({"number":80,"name":"http","open":true})"},
      {"[80]", "invalid length 1, expected struct Port with 3 elements at line 1 column 4"},
      {"[80,null,true, 1]", "trailing characters at line 1 column 16"},
      {"[80,null,true,]", "trailing comma at line 1 column 15"},
      {R"({"port":443})", R"({"number":443,"open":true})"},
      {R"({"port":443,"number":80})", "duplicate field `number` at line 1 column 20"},
  });
  // Here the array may end before the optional `size`, and an unknown key is an error, unlike in
  // `Port`.
  expect_reads<Disk>({
      {R"(["a"])", R"({"id":"a","size":null})"},
      {R"({"di":1})", "unknown field `di`, expected `id` or `size` at line 1 column 5"},
      {R"(["a",0])", "[1]: invalid value: integer `0`, expected a nonzero u32 at line 1 column 6"},
  });
}

// `nullable` may be null but not missing. `patch` tells the two apart: a given null is written
// back, a missing one is not. `default` is left out when it is missing or 3, but written when it
// is 0.
TEST(Read, Presence) {
  expect_reads<Presence>({
      {"{}", "missing field `nullable` at line 1 column 2"},
      {R"({"nullable":null,"absent":null,"default":3})", R"({"nullable":null,"kept":null})"},
      {R"({"nullable":1,"patch":null})", R"({"nullable":1,"kept":null,"patch":null})"},
      {R"({"nullable":1,"patch":2,"tags":["a"],"default":0})",
       R"({"nullable":1,"kept":null,"patch":2,"tags":["a"],"default":0})"},
      {R"({"nullable":1,"port":{"number":22}})",
       R"({"nullable":1,"kept":null,"port":{"number":22,"open":true}})"},
  });
}

// A whole number outside the range is an invalid value, while 1.0 is an invalid type: a real is
// not taken for an integer even without a fraction.
TEST(Read, Scalars) {
  expect_reads<uint8_t>({
      {"255", "255"},
      {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
  });
  expect_reads<int16_t>({
      {"-32768", "-32768"},
      {"32768", "invalid value: integer `32768`, expected i16 at line 1 column 5"},
  });
  // 1e39 would fit a double but lies beyond the largest `float`, about 3.4e38.
  expect_reads<float>(
      {{"0.1", "0.1"}, {"3", "3.0"}, {"1e39", "number out of range at line 1 column 4"}});
  // The offset is applied and the time written in UTC, so 01:00 at +01:00 becomes 00:00Z.
  expect_reads<Time>({{R"("2026-01-01T01:00:00.5+01:00")", R"("2026-01-01T00:00:00.500Z")"}});
  expect_reads<Uuid>({
      {R"("abc")", "UUID parsing failed: invalid length: found 3 at line 1 column 5"},
      {"true", "invalid type: boolean `true`, expected a formatted UUID string at line 1 column 4"},
  });
  expect_reads<IpAddr>({{R"("x")", "invalid IP address syntax at line 1 column 3"}});
}

TEST(Read, HandWrittenForms) {
  expect_reads<Percent>({{R"("5%")", R"("5%")"}, {R"("5")", "no percent sign at line 1 column 3"}});
  expect_reads<Name>({{R"("")", "a name cannot be empty at line 1 column 2"}});
  // The hand-written reader judges a complete value, so "{}" is reported at its closing brace,
  // column 5, and not before its opening one.
  expect_reads<std::vector<Limit>>({
      {R"([1,"unlimited"])", R"([1,"unlimited"])"},
      {"[1,{}]", "[1]: not a limit at line 1 column 5"},
  });
}

TEST(Read, Containers) {
  // A repeated key replaces the earlier entry and does not merge with it: "b" ends as [3], not
  // [1,3].
  expect_reads<std::map<Name, std::set<int32_t>>>({
      {R"({"b":[1],"a":[2,1,2],"b":[3]})", R"({"a":[1,2],"b":[3]})"},
      {R"({"\u0061":["\n"]})",
       R"(a[0]: invalid type: string "\n", expected i32 at line 1 column 15)"},
  });
  // Keys are strings in JSON but are ordered as numbers once read, so 9 comes before 10.
  expect_reads<std::map<uint8_t, Action>>({
      {R"({"10":"deny","9":"allow"})", R"({"9":"allow","10":"deny"})"},
      {R"({"x":"deny"})", R"(x: invalid value: string "x", expected u8 at line 1 column 4)"},
  });
  expect_reads<std::pair<std::string, bool>>({
      {R"(["a",true])", R"(["a",true])"},
      {R"(["a"])", "invalid length 1, expected a tuple of size 2 at line 1 column 5"},
  });
  expect_reads<std::array<bool, 2>>(
      {{"{}", "invalid type: map, expected an array of length 2 at line 1 column 0"}});
}

TEST(Read, Enumerations) {
  // Names are matched by case: "Pending" is not `pending` and falls to `unknown`. `Action` has no
  // such fallback, so an unknown name is an error there.
  expect_reads<State>({{R"("Pending")", R"("unknown")"}, {R"({"pending":null})", R"("pending")"}});
  expect_reads<Action>({
      {R"("x")", "unknown variant `x`, expected `allow` or `deny` at line 1 column 3"},
      {"null", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {R"({"deny":1})", "deny: invalid type: integer `1`, expected unit at line 1 column 9"},
      {R"({"deny":null,"allow":null})", "expected value at line 1 column 12"},
  });
}

// The tag may stand anywhere in the object, but is written first. When members come before it, a
// fault in them shows only at the closing brace and without a path, as with `action` at column 26.
// In the array form the tag comes first and is not counted: ["rule"] has length 0.
TEST(Read, InternallyTagged) {
  expect_reads<Target>({
      {R"({"high":2,"kind":"range","low":1})", R"({"kind":"range","low":1,"high":2})"},
      {R"({"kind":"any","x":1})", R"({"kind":"any"})"},
      {R"(["one",80,null])", R"({"kind":"one","number":80,"open":true})"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {"1", "invalid type: integer `1`, expected internally tagged enum Target at line 1 column 1"},
      {R"({"kind":"any","kind":1})", "duplicate field `kind` at line 1 column 20"},
      {R"({"kind":1})",
       "kind: invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"(["x"])",
       "[0]: unknown variant `x`, expected one of `range`, `any`, `one`, `rule` at line 1 column "
       "4"},
      {R"({"action":1,"kind":"rule"})",
       "invalid type: integer `1`, expected string or map at line 1 column 26"},
      {R"(["rule"])",
       "invalid length 0, expected struct variant Target::Rule with 1 element at line 1 column 8"},
      {R"(["rule","deny",1])",
       "invalid length 2, expected 1 element in sequence at line 1 column 17"},
  });
}

// The content may come before the tag. An unknown tag gives `unknown` and drops its content,
// whatever that is. The array form needs both elements, even for `pending`, which has no content
// to give.
TEST(Read, AdjacentlyTagged) {
  expect_reads<Status>({
      {R"({"reason":"r","x":1,"status":"failed"})", R"({"status":"failed","reason":"r"})"},
      {R"({"status":{"pending":null},"reason":null})", R"({"status":"pending"})"},
      {R"({"status":"newer","reason":[1]})", R"({"status":"unknown"})"},
      {R"(["failed","r"])", R"({"status":"failed","reason":"r"})"},
      {R"({"status":"failed"})", "missing field `reason` at line 1 column 19"},
      {R"({"reason":1})", "missing field `status` at line 1 column 12"},
      {R"({"reason":1,"reason":1})", "duplicate field `reason` at line 1 column 20"},
      {R"(["pending"])",
       "invalid length 1, expected adjacently tagged enum Status at line 1 column 11"},
      {R"(["pending",1])",
       "[1]: invalid type: integer `1`, expected unit variant Status::Pending at line 1 column 12"},
  });
}

TEST(Read, ExternallyTaggedAndUntagged) {
  expect_reads<Outcome>({
      {R"("skipped")", R"("skipped")"},
      {R"({"Ok":[7]})", R"({"Ok":{"verified_to":7}})"},
      {R"({"target":{"kind":"any"}})", R"({"target":{"kind":"any"}})"},
      {R"("Ok")", "invalid type: unit variant, expected struct variant at line 1 column 4"},
  });
  // When no alternative reads, one message stands for them all, placed at the end of the value.
  expect_reads<std::vector<Trait>>({
      {R"([true,"true",["a"]])", R"([true,"true",["a"]])"},
      {"[[1]]", "[0]: data did not match any variant of untagged enum Trait at line 1 column 4"},
  });
}

// A number is accepted as a tag here, though `Target` on its own rejects one. 4294967296 is 2^32
// and would turn into 0 if cut to 32 bits, so it must give `unknown` and not the first
// alternative.
TEST(Read, ATagReadAgainMayBeAPosition) {
  expect_reads<Evidence>({
      {R"({"by":"a","reason":1,"zone":"6e3b3cfa-6e4c-4b59-9a2e-2f2b8b0f0d51"})",
       R"({"by":"a","reason":"missing","zone":"6e3b3cfa-6e4c-4b59-9a2e-2f2b8b0f0d51"})"},
      {R"({"by":"a","reason":3})", R"({"by":"a","reason":"unknown"})"},
      {R"({"by":"a","reason":4294967296,"zone":1})", R"({"by":"a","reason":"unknown"})"},
      {R"({"by":"a","reason":-1})",
       "invalid type: integer `-1`, expected variant identifier at line 1 column 22"},
  });
  // There are four alternatives, so 0 to 3 are valid and 4 is the first number past the end.
  expect_reads<Route>({
      {R"({"name":"r","kind":4})",
       "invalid value: integer `4`, expected variant index 0 <= i < 4 at line 1 column 21"},
  });
}

// Unknown keys such as `z` are kept and written back. A fault in a flattened member has no path
// and is reported at the end of the object, column 21, not at the value itself.
TEST(Read, FlattenedMembers) {
  expect_reads<Layer>({
      {R"({"z":1,"number":2,"ref":"r"})", R"({"ref":"r","number":2,"open":true,"z":1})"},
      {R"({"number":true,"z":1})",
       "invalid type: boolean `true`, expected u16 at line 1 column 21"},
      {"[]", "invalid type: sequence, expected struct Layer at line 1 column 0"},
  });
  expect_reads<Route>({
      {R"({"low":1,"name":"n","kind":0,"high":2})",
       R"({"name":"n","kind":"range","low":1,"high":2})"},
  });
}

// A password typed where a text belongs must not show up in a message that is logged or shown.
TEST(Read, SecretsAreNotQuoted) {
  // The message names the type found but not the value. `user` is the contrast: it is not secret,
  // so its 5 is quoted.
  expect_reads<Login>({
      {R"({"password":123456})",
       "password: invalid type: integer, expected a string at line 1 column 18"},
      {R"({"token":true})", "token: invalid type: boolean, expected a string at line 1 column 13"},
      {R"({"token":[1]})", "token: invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"user":5})", "user: invalid type: integer `5`, expected a string at line 1 column 9"},
  });
}

TEST(Read, APrefixEndsWithItsValue) {
  EXPECT_EQ(outcome(record::from_json_prefix<Port>(R"({"number":1} trailing)")),
            R"({"number":1,"open":true})");
  EXPECT_EQ(outcome(record::from_json_prefix<Port>(R"([1,"a",false]{)")),
            R"({"number":1,"name":"a","open":false})");
  // The fourth element is still inside the array, so it is a fault of the value and not text that
  // follows it.
  EXPECT_EQ(outcome(record::from_json_prefix<Port>(R"([1,"a",true,4])")),
            "trailing characters at line 1 column 13");
  EXPECT_EQ(outcome(record::from_json_prefix<Port>("")),
            "EOF while parsing a value at line 1 column 0");
}

// Gives the skipped paths joined by spaces, or the error message when reading fails. An empty
// string means that reading succeeded and nothing was skipped.
template <class T>
std::string skipped_keys(std::string_view text) {
  T out{};
  std::vector<std::string> skipped;
  auto read = record::read_json(text, out, skipped);
  return read ? join(skipped, " ") : read.error().message();
}

TEST(Read, ListsTheKeysThatItSkipped) {
  // A repeated key is listed once, and a skipped object by its own key only, without the `a`
  // inside it.
  EXPECT_EQ(skipped_keys<Port>(R"({"number":1,"colour":2,"extra":{"a":1},"colour":3})"),
            "colour extra");
  EXPECT_EQ(skipped_keys<Tree>(R"({"children":[{"a":1},{"next":{"b":[2]}}]})"),
            "children[0].a children[1].next.b");
  // The flattened union takes `kind`, `low` and `high`, which leaves `x` as the only skipped key.
  EXPECT_EQ(skipped_keys<Route>(R"({"name":"a","kind":"range","low":1,"high":2,"x":1})"), "x");
  // `Layer` keeps keys that it does not know, so `foo` is not skipped.
  EXPECT_EQ(skipped_keys<Layer>(R"({"number":1,"foo":2})"), "");
  EXPECT_EQ(skipped_keys<Port>(R"([1,"a",true])"), "");
}

TEST(Read, FromAValueHasNoPositionsAndGoesByKeyOrder) {
  // A generic object holds its keys sorted, so the fault in `name` is met before the one in
  // `number`, though the text has them the other way round.
  expect_reads_from_value<Port>({
      {R"({"number":true,"name":1})", "name: invalid type: integer `1`, expected a string"},
      {R"({"number":1.0})", "number: invalid type: floating point `1.0`, expected u16"},
      {"[1,null,true,0,0]", "invalid length 5, expected fewer elements in array"},
  });
  // The same faults are worded differently than when read from text, where "{}" gives "expected
  // value".
  expect_reads_from_value<Action>({
      {R"({"deny":null})", R"("deny")"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"1", "invalid type: integer `1`, expected string or map"},
  });
}

}  // namespace
}  // namespace samples
