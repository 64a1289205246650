/*
 * Describes the placement profile records to the record layer and builds the built-in set from one
 * table of weights. `builtin` pairs the weights of each row of `BUILTINS` with the names in
 * `SCORERS` by position, so the two tables have to change together. `active_profile` works on
 * whichever set it is called on, built-in or stored.
 */
#include "corveld-store/compute/placement_profiles.hpp"

#include <array>

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(PlacementProfile, exact_f32,
              doc("One named placement strategy profile: a weight map with one weight per scorer "
                  "plus metadata. The placement engine resolves the weights of the active "
                  "profile at pick time."),
              FIELD(name).doc("Stable lowercase identifier, e.g. `spread`, `consolidate`."),
              FIELD(description).doc("One-line operator-facing intent."),
              FIELD(builtin).defaulted(), FIELD(weights));

CORVEL_RECORD(PlacementProfiles,
              doc("The cluster-wide set of placement strategy profiles plus which one is active. "
                  "Stored as the `placement.profiles` config key."),
              FIELD(active).doc("`name` of the profile the engine uses for every pick."),
              FIELD(profiles));

namespace {

// Entry i names weight i of each built-in row. Reordering names here without the same change in
// the rows still compiles, but moves weights onto other scorers.
constexpr std::array SCORERS = {
    "score-affinity-preferred",   "score-avoid-hot-now",
    "score-disk-headroom",        "score-diurnal-fit",
    "score-fewer-cotenant-zones", "score-pack-by-fault-domain",
    "score-platform-current",     "score-prefer-low-baseline",
    "score-ram-headroom",         "score-spread-by-fault-domain",
    "score-uniform-random",
};

struct Builtin {
  const char* name;
  const char* description;
  // Sized from `SCORERS`: a row with too many weights does not compile, while a short one is
  // filled up with zeros.
  std::array<float, SCORERS.size()> weights;
};

// One column of weights a profile, in the order of `SCORERS`.
constexpr Builtin BUILTINS[] = {
    {"spread",
     "Availability-first: distribute across fault domains and hosts.",
     {1, 1.5f, 1, 0, 0.5f, 0, 0.5f, 0.75f, 2, 1.5f, 0.1f}},
    {"consolidate",
     "Density-first: bin-pack onto the fewest nodes for power/cost.",
     {1, 0.5f, 0.5f, 0, 0, 1.5f, 0.5f, 0.25f, 1, 0, 0.1f}},
    {"balanced",
     "Middle ground between spread and consolidate.",
     {1, 1, 1, 0, 0.5f, 0.75f, 0.5f, 0.5f, 2, 0.75f, 0.1f}},
    {"performance",
     "Latency-first: prefer cool, roomy nodes; avoid hot/peaky.",
     {1, 2.5f, 1.5f, 0.5f, 1, 0, 0.5f, 1.5f, 2.5f, 1, 0}},
    {"isolation",
     "Noisy-neighbor averse: minimize co-tenancy and contention.",
     {1, 1.5f, 1, 0, 2.5f, 0, 0.5f, 0.75f, 1.5f, 2, 0.1f}},
    {"power-save",
     "Aggressive pack + diurnal fit so idle nodes can power down.",
     {1, 0.25f, 0.5f, 1.5f, 0, 2.5f, 0.5f, 0, 0.75f, 0, 0}},
};

}  // namespace

PlacementProfiles PlacementProfiles::builtin() {
  PlacementProfiles set{.active = "spread"};
  for (const auto& profile : BUILTINS) {
    // The reference holds only until the next `emplace_back`, which may move the vector's
    // elements.
    PlacementProfile& made = set.profiles.emplace_back(PlacementProfile{
        .name = profile.name, .description = profile.description, .builtin = true});
    // Zero weights are written too, so each built-in map has an entry per scorer. For `spread`, i
    // = 8 stores 2 under `score-ram-headroom`.
    for (size_t i = 0; i < SCORERS.size(); ++i) made.weights[SCORERS[i]] = profile.weights[i];
  }
  return set;
}

// The pointer leads into `profiles`, so it must not outlive the set or a change to that vector.
const PlacementProfile* PlacementProfiles::active_profile() const {
  if (profiles.empty()) return nullptr;
  for (const auto& profile : profiles) {
    if (profile.name == active) return &profile;
  }
  return &profiles.front();
}

}  // namespace corvel::store
