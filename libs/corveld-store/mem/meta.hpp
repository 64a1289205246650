// The layered metadata of the in-memory store and its generations.
#pragma once

#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Declares the in-memory implementation of the MetaStore contract, where values are addressed by
// scope, id and key and a generation can be read for each scope and id. The object keeps no
// metadata of its own, only the Frame it was constructed with.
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
  // Held by reference, so the Frame must outlive this object.
  Frame& frame_;
};

}  // namespace corvel::store::mem
