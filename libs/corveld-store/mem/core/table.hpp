// A map of records by id together with the indexes derived from each record. The table files a
// record's keys when it is put and drops them when it is replaced or erased, so no body keeps an
// index by hand; a unique key held by another id is refused, before anything is written, with
// the refusal the index was declared with.
//
//   struct Vpcs : PagedTable<Vpc> {
//     using Table::Table;
//     Unique<ProjectName> vpc_names{[](const Vpc& v) { return ProjectName{v.project_id, v.name}; },
//                                   [](const Vpc& v) { return vpc_name_taken(v.name); }};
//     Many<Uuid> vpcs_by_project{[](const Vpc& v) { return v.project_id; }};
//     CORVEL_TABLE_INDEXES(vpc_names, vpcs_by_project)
//   };
//
// A key function gives a key, an optional key (none files nothing for that record) or a vector of
// keys; key functions and refusals capture nothing. A table is a plain value: it copies and
// compares (records and indexes) like any other field of an area. Fields that no index keys may
// be edited in place through `in_place()`; `check` finds an index that such an edit left stale.
#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

/// The keys that one record files under one index: none, one, or several.
template <class Key>
struct KeysOf {
  std::optional<Key> one;
  std::vector<Key> more;

  template <class Each>
  void each(Each&& visit) const {
    if (one) visit(*one);
    for (const Key& key : more) visit(key);
  }
};

template <class Key>
KeysOf<Key> keys_from(std::optional<Key> key) {
  return {std::move(key), {}};
}
template <class Key>
KeysOf<Key> keys_from(std::vector<Key> keys) {
  return {std::nullopt, std::move(keys)};
}
template <class Key, class Given>
  requires std::convertible_to<Given, Key>
KeysOf<Key> keys_from(Given key) {
  return {Key(std::move(key)), {}};
}

/// The name at `at` of a list written "a, b, c".
std::string_view name_in_list(std::string_view names, size_t at);

/// One index of a table, as the table drives it.
template <class Record, class Id>
class IndexOf {
 public:
  virtual ~IndexOf() = default;

  /// The refusal when a key of `record` is held by another id than `id`.
  virtual std::optional<Error> taken(const Id& id, const Record& record) const = 0;
  virtual void file(const Id& id, const Record& record) = 0;
  virtual void drop(const Id& id, const Record& record) = 0;
  /// An index of the same kind with nothing filed.
  virtual std::unique_ptr<IndexOf> empty() const = 0;
  virtual bool same(const IndexOf& other) const = 0;

 protected:
  IndexOf() = default;
  IndexOf(const IndexOf&) = default;
  IndexOf& operator=(const IndexOf&) = default;
};

/// The indexes of a table, as its `CORVEL_TABLE_INDEXES` line lists them.
template <class Record, class Id>
class IndexList {
 public:
  static constexpr size_t MOST = 16;

  template <class... Index>
  void operator()(std::string_view names, Index&... index) {
    static_assert(sizeof...(Index) <= MOST, "a table holds at most 16 indexes");
    names_ = names;
    ((items_[size_++] = &index), ...);
  }

  IndexOf<Record, Id>** begin() { return items_.data(); }
  IndexOf<Record, Id>** end() { return items_.data() + size_; }
  size_t size() const { return size_; }
  IndexOf<Record, Id>& operator[](size_t at) { return *items_[at]; }

  /// The name of the index at `at`, as the table's line spells it.
  std::string_view name(size_t at) const { return name_in_list(names_, at); }

 private:
  std::string_view names_;
  std::array<IndexOf<Record, Id>*, MOST> items_{};
  size_t size_ = 0;
};

/// Key -> the one id that holds it.
template <class Record, class Id, class Key>
class UniqueIndex final : public IndexOf<Record, Id> {
 public:
  template <class KeyOf, class Refusal>
  UniqueIndex(KeyOf /*key_of*/, Refusal /*refusal*/)
      : keys_of_(&thunk<KeyOf>), refusal_(&refuse<Refusal>) {
    static_assert(std::is_empty_v<KeyOf> && std::is_empty_v<Refusal>,
                  "an index's functions capture nothing");
  }

  const Id* find(const auto& key) const {
    const auto found = held_.find(key);
    return found == held_.end() ? nullptr : &found->second;
  }
  bool contains(const auto& key) const { return held_.contains(key); }
  size_t size() const { return held_.size(); }
  const std::map<Key, Id, std::less<>>& entries() const { return held_; }

  /// For tests that corrupt an index on purpose.
  std::map<Key, Id, std::less<>>& entries_for_test() { return held_; }

  bool operator==(const UniqueIndex& other) const { return held_ == other.held_; }

  std::optional<Error> taken(const Id& id, const Record& record) const override {
    bool clash = false;
    keys_of_(record).each([&](const Key& key) {
      if (const Id* holder = find(key); holder && *holder != id) clash = true;
    });
    if (!clash) return std::nullopt;
    return refusal_(record);
  }
  void file(const Id& id, const Record& record) override {
    keys_of_(record).each([&](const Key& key) { held_.insert_or_assign(key, id); });
  }
  void drop(const Id& id, const Record& record) override {
    keys_of_(record).each([&](const Key& key) {
      if (const auto found = held_.find(key); found != held_.end() && found->second == id)
        held_.erase(found);
    });
  }
  std::unique_ptr<IndexOf<Record, Id>> empty() const override {
    auto fresh = std::make_unique<UniqueIndex>(*this);
    fresh->held_.clear();
    return fresh;
  }
  bool same(const IndexOf<Record, Id>& other) const override {
    return *this == static_cast<const UniqueIndex&>(other);
  }

 private:
  template <class KeyOf>
  static KeysOf<Key> thunk(const Record& record) {
    return keys_from<Key>(KeyOf{}(record));
  }
  template <class Refusal>
  static Error refuse(const Record& record) {
    return Error(Refusal{}(record));
  }

  KeysOf<Key> (*keys_of_)(const Record&);
  Error (*refusal_)(const Record&);
  std::map<Key, Id, std::less<>> held_;
};

/// Key -> the ordered ids of the records under it.
template <class Record, class Id, class Key>
class ManyIndex final : public IndexOf<Record, Id> {
 public:
  template <class KeyOf>
  explicit ManyIndex(KeyOf /*key_of*/) : keys_of_(&thunk<KeyOf>) {
    static_assert(std::is_empty_v<KeyOf>, "an index's functions capture nothing");
  }

  /// The ids under `key` in ascending order; empty when there are none.
  const std::set<Id>& ids(const auto& key) const {
    static const std::set<Id> none;
    const auto found = held_.find(key);
    return found == held_.end() ? none : found->second;
  }
  size_t size() const { return held_.size(); }
  const std::map<Key, std::set<Id>, std::less<>>& entries() const { return held_; }
  std::map<Key, std::set<Id>, std::less<>>& entries_for_test() { return held_; }

  bool operator==(const ManyIndex& other) const { return held_ == other.held_; }

  std::optional<Error> taken(const Id& /*id*/, const Record& /*record*/) const override {
    return std::nullopt;
  }
  void file(const Id& id, const Record& record) override {
    keys_of_(record).each([&](const Key& key) { held_[key].insert(id); });
  }
  void drop(const Id& id, const Record& record) override {
    keys_of_(record).each([&](const Key& key) {
      const auto found = held_.find(key);
      if (found == held_.end()) return;
      found->second.erase(id);
      if (found->second.empty()) held_.erase(found);
    });
  }
  std::unique_ptr<IndexOf<Record, Id>> empty() const override {
    auto fresh = std::make_unique<ManyIndex>(*this);
    fresh->held_.clear();
    return fresh;
  }
  bool same(const IndexOf<Record, Id>& other) const override {
    return *this == static_cast<const ManyIndex&>(other);
  }

 private:
  template <class KeyOf>
  static KeysOf<Key> thunk(const Record& record) {
    return keys_from<Key>(KeyOf{}(record));
  }

  KeysOf<Key> (*keys_of_)(const Record&);
  std::map<Key, std::set<Id>, std::less<>> held_;
};

/// How a table keeps its records: in a hash map of its own keys, or ordered by id for a listing
/// that pages (`index_page` then starts at the cursor).
enum class Order : uint8_t { Hashed, ById };

template <class Record, class IdType = Uuid, Order order = Order::Hashed>
class Table {
 public:
  using Id = IdType;
  using Map = std::conditional_t<order == Order::ById, std::map<Id, Record>, HashMap<Id, Record>>;
  static constexpr bool PAGED = order == Order::ById;

  template <class Key>
  using Unique = UniqueIndex<Record, Id, Key>;
  template <class Key>
  using Many = ManyIndex<Record, Id, Key>;
  using Indexes = IndexList<Record, Id>;

  Table() = default;
  explicit Table(MapSeeds& seeds) {
    if constexpr (!PAGED) records_ = seeds.map<Map>();
  }
  Table(const Table&) = default;
  Table& operator=(const Table&) = default;
  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;
  virtual ~Table() = default;

  const Record* find(const Id& id) const {
    const auto found = records_.find(id);
    return found == records_.end() ? nullptr : &found->second;
  }
  bool contains(const Id& id) const { return records_.contains(id); }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  auto begin() const { return records_.cbegin(); }
  auto end() const { return records_.cend(); }
  const Map& records() const { return records_; }

  /// The records, to edit fields that no index keys without filing anything again. An edit of
  /// a key here, or an insertion or erasure, leaves the indexes stale, which `check` finds.
  Map& in_place() { return records_; }

  /// The refusal that `put(id, record)` would give, for a body that checks every step before
  /// its first change.
  Result<> check_put(const Id& id, const Record& record) const {
    Indexes indexes;
    const_cast<Table&>(*this).list_indexes(indexes);
    for (auto* index : indexes) {
      if (auto refused = index->taken(id, record)) return std::move(*refused);
    }
    return {};
  }

  /// Stores `record` under `id`, replacing what the id held: refused with nothing written when a
  /// unique key of `record` is held by another id; otherwise the replaced record's keys are
  /// dropped and the new ones filed.
  Result<> put(const Id& id, Record record) {
    TRY(check_put(id, record));
    Indexes indexes;
    list_indexes(indexes);
    const auto found = records_.find(id);
    if (found != records_.end()) {
      for (auto* index : indexes) index->drop(id, found->second);
    }
    for (auto* index : indexes) index->file(id, record);
    if (found != records_.end()) {
      found->second = std::move(record);
    } else {
      records_.emplace(id, std::move(record));
    }
    return {};
  }

  /// Edits a copy of the record under `id` and puts it back, so that keys which changed move;
  /// `edit` may refuse (giving a `Result<>`). NotFound when the id holds nothing. A refusal, of
  /// the edit or of a taken key, changes nothing.
  template <class Edit>
  Result<> modify(const Id& id, Edit&& edit) {
    const Record* current = find(id);
    if (!current) return missing();
    Record changed = *current;
    if constexpr (std::is_void_v<std::invoke_result_t<Edit&, Record&>>) {
      edit(changed);
    } else {
      TRY(edit(changed));
    }
    return put(id, std::move(changed));
  }

  /// Drops the record under `id` with every key it filed, and gives it back.
  std::optional<Record> erase(const Id& id) {
    const auto found = records_.find(id);
    if (found == records_.end()) return std::nullopt;
    Indexes indexes;
    list_indexes(indexes);
    for (auto* index : indexes) index->drop(id, found->second);
    std::optional<Record> gone(std::move(found->second));
    records_.erase(found);
    return gone;
  }

  /// Rebuilds every index from the records and compares it with the one kept; the error names
  /// the table (`name`) and the index.
  Result<> check(std::string_view name) const {
    Indexes indexes;
    const_cast<Table&>(*this).list_indexes(indexes);
    for (size_t at = 0; at < indexes.size(); ++at) {
      auto rebuilt = indexes[at].empty();
      for (const auto& [id, record] : records_) {
        if (rebuilt->taken(id, record)) return stale(name, indexes.name(at), "holds a key twice");
        rebuilt->file(id, record);
      }
      if (!rebuilt->same(indexes[at])) {
        return stale(name, indexes.name(at), "differs from its records");
      }
    }
    return {};
  }

  /// Records and indexes alike; compare only a table with a copy of itself (a hash map's keys).
  bool operator==(const Table& other) const {
    if (records_ != other.records_) return false;
    Indexes mine, theirs;
    const_cast<Table&>(*this).list_indexes(mine);
    const_cast<Table&>(other).list_indexes(theirs);
    if (mine.size() != theirs.size()) return false;
    for (size_t at = 0; at < mine.size(); ++at) {
      if (!mine[at].same(theirs[at])) return false;
    }
    return true;
  }

 protected:
  /// A table with indexes lists them, with `CORVEL_TABLE_INDEXES`.
  virtual void list_indexes(Indexes& /*indexes*/) {}

 private:
  static Error missing();
  static Error stale(std::string_view table, std::string_view index, std::string_view what);

  Map records_;
};

template <class Record, class Id = Uuid>
using PagedTable = Table<Record, Id, Order::ById>;

/// `check` of every table of an area, as its `CORVEL_AREA_TABLES` line names them.
template <class... Tables>
Result<> check_tables([[maybe_unused]] std::string_view names, const Tables&... tables) {
  [[maybe_unused]] size_t at = 0;
  Result<> checked;
  ((checked = checked ? tables.check(name_in_list(names, at++)) : checked), ...);
  return checked;
}

/// Errors of the table, compiled once.
Error table_missing();
Error table_stale(std::string_view table, std::string_view index, std::string_view what);

template <class Record, class IdType, Order order>
Error Table<Record, IdType, order>::missing() {
  return table_missing();
}

template <class Record, class IdType, Order order>
Error Table<Record, IdType, order>::stale(std::string_view table, std::string_view index,
                                          std::string_view what) {
  return table_stale(table, index, what);
}

}  // namespace corvel::store::mem

/// The tables of an area, each a member of it, in one line; the checked mode checks them after
/// every accepted change. An area with no table writes the line empty.
#define CORVEL_AREA_TABLES(...)                                                         \
  Result<> check() const {                                                              \
    return ::corvel::store::mem::check_tables(#__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__); \
  }

/// The indexes of a table, each a member of it, in one line.
#define CORVEL_TABLE_INDEXES(...)                \
 protected:                                      \
  void list_indexes(Indexes& indexes) override { \
    indexes(#__VA_ARGS__, __VA_ARGS__);          \
  }                                              \
                                                 \
 public:
