/*
 * Describes the affinity types to the record layer: the text name of each enum member, the fields
 * of each record and the tag of each union alternative. These names are the form in which a row is
 * read and written, so renaming one changes the data format. No rule is checked here.
 */
#include "corveld-store/compute/affinity.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(AffinityKind, MEMBER(VmToVm, "vm-to-vm"), MEMBER(VmToHost, "vm-to-host"),
            MEMBER(Topology, "topology"));
CORVEL_ENUM(AffinityScope, MEMBER(Required, "required"), MEMBER(Preferred, "preferred"));
CORVEL_ENUM(AffinityOp, MEMBER(In, "in"), MEMBER(NotIn, "not-in"));

// A newtype has no object of its own: the value is the bare list of ids.
CORVEL_NEWTYPE(AffinitySelector::InstanceIds, ids);
CORVEL_RECORD(AffinitySelector::InstanceTagMatch, FIELD(key), FIELD(value));
CORVEL_NEWTYPE(AffinitySelector::CnUuids, ids);
CORVEL_RECORD(AffinitySelector::CnTraitMatch, FIELD(key), FIELD(value));
// The tag is needed because the content can't tell the alternatives apart: two hold a list of
// UUIDs and two a key with a value. An example is {"kind": "cn_trait_match", "value": {"key":
// "pool", "value": "vm"}}.
CORVEL_UNION(
    AffinitySelector, adjacent("kind", "value"),
    ALTERNATIVE(InstanceIds, "instance_ids")
        .doc("For `vm-to-vm` rules: the instances named by their ids."),
    ALTERNATIVE(InstanceTagMatch, "instance_tag_match")
        .doc("For `vm-to-vm` rules: the instances whose tags hold the given key with "
             "the given value."),
    ALTERNATIVE(CnUuids, "cn_uuids").doc("For `vm-to-host` rules: the CNs named by their ids."),
    ALTERNATIVE(CnTraitMatch, "cn_trait_match")
        .doc("For `vm-to-host` rules: the CNs whose placement traits "
             "(`CnPlacement.traits`) hold the given key with the given value."));

CORVEL_RECORD(AffinityRule, FIELD(kind),
              FIELD(scope).doc("A `required` rule that is not satisfied is a hard reject by the "
                               "filter `cn-affinity-required`; a `preferred` rule feeds the "
                               "scorer `score-affinity-preferred`."),
              FIELD(op), FIELD(selector));

CORVEL_NEWTYPE(TopologyKey::Trait, key);
// A trait key reads as {"kind": "trait", "value": "rack"}, the newtype giving its string directly.
CORVEL_UNION(TopologyKey, adjacent("kind", "value"), ALTERNATIVE(FaultDomain, "fault_domain"),
             ALTERNATIVE(CnUuid, "cn_uuid"), ALTERNATIVE(Trait, "trait"));

CORVEL_RECORD(TopologySpread, FIELD(key), FIELD(max_skew), FIELD(scope));

// Only the rules and the spread may be left out when a row is read; they then stand for no rules
// and no spread.
CORVEL_RECORD(
    InstanceAffinity,
    doc("The per-instance affinity, anti-affinity and topology-spread rules. In this version the "
        "instance's initial `designate` reads the row, and in a later version restart and move "
        "actions read it too. An instance with no rules has a row with an empty `rules` list "
        "rather than no row, so that reading is a single lookup and not a lookup with a default "
        "for a missing row."),
    FIELD(instance_id), FIELD(tenant_uuid), FIELD(rules).defaulted(), FIELD(spread).defaulted(),
    FIELD(updated_at), FIELD(updated_by));

}  // namespace corvel::store
