// `type_of<T>` is the table of `T`: its own if it declares one, else the one that the library has
// for a scalar or makes for a standard container.
#pragma once

#include <array>
#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvel-record/box.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/type.hpp"

namespace corvel {
// Forward declarations are enough for these: below they serve only as template arguments of
// specialisations whose `type` is declared but not defined here.
class IpAddr;
class Secret;
class Time;
struct Cidr;
struct Date;
struct Ipv4Addr;
struct Ipv6Addr;
struct MacAddr;
struct Uuid;
}  // namespace corvel

namespace corvel::record {

class Object;

/// Has a member `type` for every type with a wire form.
template <class T>
struct Table {};

// The primary `Table` is empty, so a type without a table makes this false instead of stopping the
// build. The containers below require it of their parts, so `std::vector<X>` is describable only
// if `X` is.
template <class T>
concept Describable = requires { Table<T>::type; };

// Where `Table<T>::type` is a reference, this is the address of the table it refers to, so a type
// keeps one table address however it is reached.
template <class T>
inline constexpr const Type* type_of = &Table<T>::type;

template <class T>
concept HasOwnTable = requires { T::record_type; };

// Binds a reference to the type's own table and copies nothing.
template <HasOwnTable T>
struct Table<T> {
  static constexpr const Type& type = T::record_type;
};

// The value `E{}` is there only to pass the enum's type to `record_type_of`. The call and the
// dereference happen in a constant expression, so a null result would fail to compile.
template <DescribedEnum E>
struct Table<E> {
  static constexpr const Type& type = *record_type_of(E{});
};

// clang-format off
template <> struct Table<bool> { static const Type type; };
// The integer tables belong to the exact types behind these aliases. Where `int64_t` is `long`,
// for instance, `long long` is a distinct type and gets no table from this list.
template <> struct Table<int8_t> { static const Type type; };
template <> struct Table<int16_t> { static const Type type; };
template <> struct Table<int32_t> { static const Type type; };
template <> struct Table<int64_t> { static const Type type; };
template <> struct Table<uint8_t> { static const Type type; };
template <> struct Table<uint16_t> { static const Type type; };
template <> struct Table<uint32_t> { static const Type type; };
template <> struct Table<uint64_t> { static const Type type; };
template <> struct Table<float> { static const Type type; };
template <> struct Table<double> { static const Type type; };
template <> struct Table<std::string> { static const Type type; };
template <> struct Table<Secret> { static const Type type; };
template <> struct Table<Uuid> { static const Type type; };
template <> struct Table<Time> { static const Type type; };
template <> struct Table<Date> { static const Type type; };
template <> struct Table<IpAddr> { static const Type type; };
template <> struct Table<Ipv4Addr> { static const Type type; };
template <> struct Table<Ipv6Addr> { static const Type type; };
template <> struct Table<Cidr> { static const Type type; };
template <> struct Table<MacAddr> { static const Type type; };
template <> struct Table<Value> { static const Type type; };
template <> struct Table<Object> { static const Type type; };
// clang-format on

namespace detail {

// Nothing checks the cast. The pointer must be the address of a `T`, which holds as long as the
// functions of a table are called only with objects of that table's type.
template <class T>
T& as(void* object) {
  return *static_cast<T*>(object);
}

template <class T>
const T& as(const void* object) {
  return *static_cast<const T*>(object);
}

template <class Container>
void clear(void* object) {
  as<Container>(object).clear();
}

template <class Container>
size_t count(const void* object) {
  return as<Container>(object).size();
}

// The defaulted second parameter supplies the indexes 0 to size - 1, which the specialisation
// below unpacks as `I`.
template <class Tuple, class Indexes = std::make_index_sequence<std::tuple_size_v<Tuple>>>
struct TupleTable;

template <class Tuple, size_t... I>
struct TupleTable<Tuple, std::index_sequence<I...>> {
  // `std::get` needs its index at compile time, so this lists the address of every element and
  // picks one at run time. For a pair, index 1 gives the address of `second`. The index must be
  // below the tuple's size.
  static const void* at(const void* object, size_t index) {
    const void* places[] = {&std::get<I>(as<Tuple>(object))...};
    return places[index];
  }

  // `std::array` has a `value_type`, while `std::pair` and `std::tuple` have none. The answer
  // changes only the wording in `expecting`.
  static constexpr bool IS_ARRAY = requires { typename Tuple::value_type; };
  // Runs parallel to `at`: `elements[i]` describes the object whose address `at(object, i)`
  // returns.
  static constexpr const Type* elements[] = {type_of<std::tuple_element_t<I, Tuple>>...};
  static constexpr Type type{
      .kind = Kind::Tuple,
      .expecting = IS_ARRAY ? "an array of length" : "a tuple of size",
      .elements = elements,
      .access = {.at = at},
  };
};

}  // namespace detail

template <Describable T>
struct Table<std::optional<T>> {
  using Self = std::optional<T>;

  static void reset(void* object) { detail::as<Self>(object).reset(); }
  // Drops any value already held and puts a fresh `T()` in its place, so nothing of the old value
  // shows through when the caller fills the returned place.
  static void* add(void* object) { return &detail::as<Self>(object).emplace(T()); }
  // The index is ignored, as there is at most one value. A null result stands for an empty
  // optional.
  static const void* at(const void* object, size_t) {
    const Self& self = detail::as<Self>(object);
    return self ? &*self : nullptr;
  }

  static constexpr Type type{
      .kind = Kind::Optional,
      .element = type_of<T>,
      .access = {.reset = reset, .at = at, .add = add},
  };
};

template <Describable T>
struct Table<Box<T>> {
  // Unlike the optional's `add`, this puts in no fresh value: it gives the place of what the box
  // holds, and old content stays until it is overwritten. The table has no `reset` either.
  static void* add(void* object) { return &*detail::as<Box<T>>(object); }
  static const void* at(const void* object, size_t) { return &*detail::as<Box<T>>(object); }

  static constexpr Type type{
      .kind = Kind::Box,
      .element = type_of<T>,
      .access = {.at = at, .add = add},
  };
};

template <Describable T>
struct Table<std::vector<T>> {
  using Self = std::vector<T>;

  // The returned place is good only until the next `add` or `make_room`, since either may move the
  // elements to new storage.
  static void* add(void* object) { return &detail::as<Self>(object).emplace_back(); }
  // Turns a size in bytes into a number of further elements. With 8-byte elements, 4096 bytes
  // reserve room for 512 beyond the present ones. It affects capacity only, never the count.
  static void make_room(void* object, size_t bytes) {
    Self& self = detail::as<Self>(object);
    self.reserve(self.size() + bytes / sizeof(T));
  }
  // Does no range check, so the index must be below `count`.
  static const void* at(const void* object, size_t index) {
    return detail::as<Self>(object).data() + index;
  }

  static constexpr Type type{
      .kind = Kind::List,
      .element = type_of<T>,
      .access = {.reset = detail::clear<Self>,
                 .count = detail::count<Self>,
                 .at = at,
                 .add = add,
                 .make_room = make_room},
  };
};

template <Describable T, class Less>
struct Table<std::set<T, Less>> {
  using Self = std::set<T, Less>;

  // Elements of a set are const once inside, so the element is filled outside and then moved in.
  // If `fill` fails, the set stays as it was and the result is null. Otherwise the result is the
  // set's own address, a mere sign of success, even when an equal element was already there and
  // the new one is dropped.
  static void* insert(void* object, Access::Fill fill, void* context) {
    T element{};
    if (!fill(context, &element)) return nullptr;
    detail::as<Self>(object).insert(std::move(element));
    return object;
  }
  // Passes null where a map passes its key.
  static void each(const void* object, Access::Visit visit, void* context) {
    for (const T& element : detail::as<Self>(object)) visit(context, nullptr, &element);
  }

  static constexpr Type type{
      .kind = Kind::Set,
      .element = type_of<T>,
      .access = {.reset = detail::clear<Self>,
                 .count = detail::count<Self>,
                 .insert = insert,
                 .each = each},
  };
};

template <Describable K, Describable V, class Less>
struct Table<std::map<K, V, Less>> {
  using Self = std::map<K, V, Less>;

  // Only the key is filled here; the caller fills the value through the returned place. A repeated
  // key has its value replaced by a fresh `V()`, so the last occurrence wins and keeps nothing of
  // the earlier one. Map nodes do not move, so the place outlasts later insertions.
  static void* insert(void* object, Access::Fill fill, void* context) {
    K key{};
    if (!fill(context, &key)) return nullptr;
    return &detail::as<Self>(object).insert_or_assign(std::move(key), V()).first->second;
  }
  static void each(const void* object, Access::Visit visit, void* context) {
    for (const auto& [key, value] : detail::as<Self>(object)) visit(context, &key, &value);
  }

  // `element` describes the mapped value, and the key has its own entry.
  static constexpr Type type{
      .kind = Kind::Map,
      .element = type_of<V>,
      .key = type_of<K>,
      .access = {.reset = detail::clear<Self>,
                 .count = detail::count<Self>,
                 .insert = insert,
                 .each = each},
  };
};

template <Describable A, Describable B>
struct Table<std::pair<A, B>> : detail::TupleTable<std::pair<A, B>> {};

template <Describable... T>
struct Table<std::tuple<T...>> : detail::TupleTable<std::tuple<T...>> {};

// `elements` repeats one pointer N times here: `std::array<bool, 3>` lists the table of `bool`
// three times.
template <Describable T, size_t N>
struct Table<std::array<T, N>> : detail::TupleTable<std::array<T, N>> {};

}  // namespace corvel::record
