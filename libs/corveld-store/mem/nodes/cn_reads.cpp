// Reads of the registration records: by server uuid, by state, and by the claim code and poll
// token handed to an enrolling node.
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

std::unique_ptr<ComputeNodeStore> make_compute_node_store(Frame& frame) {
  return std::make_unique<MemComputeNodes>(frame);
}

Result<std::optional<Cn>> MemComputeNodes::get_cn(const Uuid& server_uuid) {
  return frame_.look(reads("get_cn"), [&](const Inner& inner) -> Result<std::optional<Cn>> {
    // A node without a record is an empty result here, where the writing methods treat it as an
    // error through `stored`.
    return copy_if_stored(inner.compute->cns, server_uuid);
  });
}

Result<std::vector<Cn>> MemComputeNodes::list_cns(const std::optional<CnState>& state) {
  return frame_.look(reads("list_cns"), [&](const Inner& inner) -> Result<std::vector<Cn>> {
    std::vector<Cn> cns;
    for (const auto& [id, cn] : inner.compute->cns) {
      // Without a state the filter lets every record through, disabled nodes included.
      if (!state || cn.state == *state) cns.push_back(cn);
    }
    return cns;
  });
}

// An unknown code, a code whose record is absent and a code that is no longer open all give the
// same empty result, so the caller cannot tell which it was.
Result<std::optional<Cn>> MemComputeNodes::get_cn_by_claim_code(std::string_view code) {
  return frame_.look(reads("get_cn_by_claim_code"),
                     [&](const Inner& inner) -> Result<std::optional<Cn>> {
                       const Cns& cns = inner.compute->cns;
                       const Uuid* id = cns.cn_by_claim_code.find(code);
                       const Cn* cn = id ? cns.find(*id) : nullptr;
                       // The time comes from the frame because the caller passes none. A code past
                       // its deadline may still sit in the index, so finding it there is not
                       // enough.
                       if (!cn || !claim_code_open(*cn, frame_.now())) return std::nullopt;
                       return *cn;
                     });
}

// Unlike a claim code, a poll token is not tested against a deadline, and approval leaves it in
// place, so a node can go on using it. An unknown token is an empty result here but an error in
// `consume_cn_pending_credential`.
Result<std::optional<Cn>> MemComputeNodes::get_cn_by_poll_token(std::string_view token) {
  return frame_.look(reads("get_cn_by_poll_token"),
                     [&](const Inner& inner) -> Result<std::optional<Cn>> {
                       const Cns& cns = inner.compute->cns;
                       const Uuid* id = cns.cn_by_poll_token.find(token);
                       if (!id) return std::nullopt;
                       return copy_if_stored(cns, *id);
                     });
}

}  // namespace corvel::store::mem
