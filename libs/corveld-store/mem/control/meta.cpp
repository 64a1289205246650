// The layered metadata of the in-memory store and its generations.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {
namespace {

// Each operation is a lambda handed to the frame: reads go through look and get a const Inner,
// writes go through change and get a mutable one. Two maps share the key of scope and id: meta
// holds an object's entries, and meta_gens holds its generation, which both set_meta and
// delete_meta move on.
class MemMeta final : public MetaStore {
 public:
  explicit MemMeta(Frame& frame) : frame_(frame) {}

  Result<uint64_t> set_meta(MetaScope scope, const Uuid& id, std::string_view key,
                            MetaValue value) override;
  Result<std::optional<MetaValue>> get_meta(MetaScope scope, const Uuid& id,
                                            std::string_view key) override;
  Result<std::vector<std::pair<std::string, MetaValue>>> list_meta(MetaScope scope,
                                                                   const Uuid& id) override;
  Result<uint64_t> get_meta_gen(MetaScope scope, const Uuid& id) override;
  Result<uint64_t> delete_meta(MetaScope scope, const Uuid& id, std::string_view key) override;

 private:
  Frame& frame_;
};

/// Moves the object's generation on by one, from 0 for an object that had none.
uint64_t advance_gen(Inner& inner, const ControlArea::MetaObject& object) {
  // The subscript creates a missing counter at 0 before the increment, so an object's first write
  // returns 1.
  return ++inner.control->meta_gens[object];
}

}  // namespace

Result<uint64_t> MemMeta::set_meta(MetaScope scope, const Uuid& id, std::string_view key,
                                   MetaValue value) {
  // The key rules depend on the scope. The check is passed to change apart from the body, which
  // itself takes the key as valid.
  const auto valid_key = [&]() -> Result<> {
    if (auto checked = validate_meta_key(scope, key); !checked)
      return as_store_error(checked.error());
    return {};
  };
  return frame_.change(writes("set_meta"), valid_key, [&](Inner& inner) -> Result<uint64_t> {
    const ControlArea::MetaObject object{scope, id};
    // The subscript creates the object's map on its first key. Writing an equal value again still
    // advances the generation.
    inner.control->meta[object].insert_or_assign(std::string(key), std::move(value));
    return advance_gen(inner, object);
  });
}

Result<std::optional<MetaValue>> MemMeta::get_meta(MetaScope scope, const Uuid& id,
                                                   std::string_view key) {
  return frame_.look(reads("get_meta"),
                     [&](const Inner& inner) -> Result<std::optional<MetaValue>> {
                       const auto object = inner.control->meta.find(std::pair(scope, id));
                       // An unknown object and a missing key give the same empty success, not an
                       // error.
                       if (object == inner.control->meta.end()) return std::nullopt;
                       const auto entry = object->second.find(key);
                       if (entry == object->second.end()) return std::nullopt;
                       return entry->second;
                     });
}

Result<std::vector<std::pair<std::string, MetaValue>>> MemMeta::list_meta(MetaScope scope,
                                                                          const Uuid& id) {
  using Entries = std::vector<std::pair<std::string, MetaValue>>;
  return frame_.look(reads("list_meta"), [&](const Inner& inner) -> Result<Entries> {
    const auto object = inner.control->meta.find(std::pair(scope, id));
    if (object == inner.control->meta.end()) return Entries{};
    return Entries(object->second.begin(), object->second.end());
  });
}

Result<uint64_t> MemMeta::get_meta_gen(MetaScope scope, const Uuid& id) {
  return frame_.look(reads("get_meta_gen"), [&](const Inner& inner) -> Result<uint64_t> {
    const auto found = inner.control->meta_gens.find(std::pair(scope, id));
    // An object never written reads as 0. Deleting entries leaves the counter in place: set,
    // delete, set gives 1, 2, 3.
    return found == inner.control->meta_gens.end() ? 0 : found->second;
  });
}

Result<uint64_t> MemMeta::delete_meta(MetaScope scope, const Uuid& id, std::string_view key) {
  return frame_.change(writes("delete_meta"), [&](Inner& inner) -> Result<uint64_t> {
    const ControlArea::MetaObject object{scope, id};
    // TRY returns early on an error from stored, before anything is changed.
    auto& entries = *TRY(stored(inner.control->meta, object));
    const auto entry = entries.find(key);
    // Unlike get_meta, a missing key is an error here, and it returns before the generation moves.
    if (entry == entries.end()) return not_found();
    // The object's map stays even when its last entry goes, so list_meta then returns an empty
    // list.
    entries.erase(entry);
    return advance_gen(inner, object);
  });
}

std::unique_ptr<MetaStore> make_meta_store(Frame& frame) {
  return std::make_unique<MemMeta>(frame);
}

}  // namespace corvel::store::mem
