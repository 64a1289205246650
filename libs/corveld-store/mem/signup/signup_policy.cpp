// Each silo's signup policy under its generation fence, and the ledger of spent challenge
// solutions that refuses a solution's second use in a silo.
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/signup/signup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

// Reads and writes a silo's signup policy and keeps the record of challenge solutions already
// used, all inside the shared tenancy state. Reads go through `frame_.look` and writes through
// `frame_.change`, which hand the body the state to work on. A policy write derives the next
// policy from the stored one, so its generation follows from what was there. A solution is
// recorded once per silo and blocks a repeat until `delete_solved_challenge` removes it after
// expiry.
Result<SiloSignupPolicy> MemSignup::get_silo_signup_policy(const Uuid& silo_id) {
  return frame_.look(reads("get_silo_signup_policy"),
                     [&](const Inner& inner) -> Result<SiloSignupPolicy> {
                       // A silo without a stored policy reads as the default one, and an unknown
                       // silo reads the same instead of failing.
                       return copy_if_stored(inner.tenancy->silo_signup_policy, silo_id)
                           .value_or(SiloSignupPolicy{});
                     });
}

Result<SignupPolicyWrite> MemSignup::put_silo_signup_policy(const Uuid& silo_id,
                                                            SiloSignupPolicy policy,
                                                            std::optional<uint64_t> if_generation) {
  return frame_.change(
      writes("put_silo_signup_policy"), [&](Inner& inner) -> Result<SignupPolicyWrite> {
        TenancyArea& tenancy = *inner.tenancy;
        // Unlike the read, a write needs the silo to exist.
        TRY(stored(tenancy.silos, silo_id));
        SiloSignupPolicy before =
            copy_if_stored(tenancy.silo_signup_policy, silo_id).value_or(SiloSignupPolicy{});
        SiloSignupPolicy next =
            TRY(next_signup_policy(silo_id, before, std::move(policy), if_generation));
        // `next` is copied in, since the caller also gets it back beside `before`.
        TRY(tenancy.silo_signup_policy.put(silo_id, next));
        return SignupPolicyWrite{std::move(before), std::move(next)};
      });
}

Result<> MemSignup::record_solved_challenge(std::string signature_hash, const Uuid& silo_id,
                                            Time expires_at) {
  return frame_.change(writes("record_solved_challenge"), [&](Inner& inner) -> Result<> {
    auto& solved = inner.tenancy->signup_solved_challenges;
    SiloText key{silo_id, signature_hash};
    // Expiry is not looked at: an expired entry still conflicts until it is deleted.
    if (solved.contains(key)) {
      return conflict("challenge signature already recorded for silo {}", silo_id);
    }
    solved.emplace(std::move(key), SolvedChallenge{std::move(signature_hash), silo_id, expires_at});
    return {};
  });
}

Result<> MemSignup::delete_solved_challenge(const std::string& signature_hash, const Uuid& silo_id,
                                            Time now) {
  return frame_.change(writes("delete_solved_challenge"), [&](Inner& inner) -> Result<> {
    auto& solved = inner.tenancy->signup_solved_challenges;
    const auto found = solved.find(SiloText{silo_id, signature_hash});
    // Removal starts at the expiry instant itself. A missing or still live entry is left as it is
    // and the call succeeds.
    if (found != solved.end() && !(now < found->second.expires_at)) solved.erase(found);
    return {};
  });
}

// The family's factory; its other bodies are in the files that signup.hpp names.
std::unique_ptr<SignupStore> make_signup_store(Frame& frame) {
  return std::make_unique<MemSignup>(frame);
}

}  // namespace corvel::store::mem
