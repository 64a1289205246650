/*
 * Lays out infra zones as a table and as fields, and database topology approvals as a table only.
 * Many values have two columns, a short one for reading and a full one for copying or scripts, and
 * the default and long lists choose between them. The plan hash is shortened by short_digest,
 * which the system views define.
 */
#include "corveladm/views/infra.hpp"

#include "corveladm/views/system.hpp"

namespace corveladm::views {

using admin::FdbTopologyApproval;
using admin::InfraZone;

namespace {

/// "in 5m" or "2h ago".
std::string from_now(Time time) {
  // Both calls pass the earlier time first, so the age is counted forwards whichever side of now
  // the time is on. An expiry five minutes ahead takes the first branch, and one equal to now
  // counts as past and takes the "ago" branch.
  return time > now() ? "in " + age(now(), time) : age(time, now()) + " ago";
}

// Reduces the time of use to a yes or no for the default list; the long list gives the time itself
// and who used the approval.
bool is_consumed(const FdbTopologyApproval& approval) {
  return approval.consumed_at.has_value();
}

}  // namespace

constexpr Column INFRA_ZONE_COLUMNS[] = {
    column<&InfraZone::id, short_id>("shortid"),
    column<&InfraZone::id>("id"),
    column<&InfraZone::alias>("alias"),
    column<&InfraZone::kind>("kind"),
    column<&InfraZone::state>("state"),
    column<&InfraZone::provenance>("provenance"),
    column<&InfraZone::control_ip>("control_ip"),
    column<&InfraZone::host_cn_uuid, short_id>("cn"),
    column<&InfraZone::host_cn_uuid>("host_cn_uuid"),
    column<&InfraZone::image_stamp>("image_stamp"),
    column<&InfraZone::nic_tag>("nic_tag"),
    column<&InfraZone::created_at, age_now>("age"),
    column<&InfraZone::created_at>("created_at"),
    column<&InfraZone::updated_at>("updated_at"),
};
// The zone's host appears as the short cn by default and as the full host_cn_uuid in the long
// list, both read from the same member.
constinit const View<InfraZone> INFRA_ZONE{
    {.default_list = "shortid,alias,kind,state,provenance,control_ip,cn,age",
     .long_list = "id,alias,kind,state,provenance,control_ip,host_cn_uuid,image_stamp,nic_tag,"
                  "created_at,updated_at",
     .default_sort = "alias"},
    INFRA_ZONE_COLUMNS,
};

// Gives the image's id and the provision and teardown job ids as well, which have no column in the
// table.
Fields infra_zone_show(const InfraZone& zone) {
  return {
      {"id", zone.id},
      {"alias", zone.alias},
      {"kind", zone.kind},
      {"state", zone.state},
      {"provenance", zone.provenance},
      {"host_cn_uuid", zone.host_cn_uuid},
      {"control_ip", zone.control_ip},
      {"nic_tag", zone.nic_tag},
      {"image_uuid", zone.image_uuid},
      {"image_stamp", zone.image_stamp},
      {"provision_job_id", zone.provision_job_id},
      {"teardown_job_id", zone.teardown_job_id},
      {"created_at", zone.created_at},
      {"updated_at", zone.updated_at},
  };
}

constexpr Column FDB_APPROVAL_COLUMNS[] = {
    column<&FdbTopologyApproval::id, short_id>("shortid"),
    column<&FdbTopologyApproval::id>("id"),
    column<&FdbTopologyApproval::operation>("operation"),
    column<&FdbTopologyApproval::method>("method"),
    column<&FdbTopologyApproval::approved_by>("approved_by"),
    column<&FdbTopologyApproval::expires_at, from_now>("expires"),
    column<&FdbTopologyApproval::expires_at>("expires_at"),
    column<is_consumed, yes_no>("consumed"),
    column<&FdbTopologyApproval::consumed_at>("consumed_at"),
    column<&FdbTopologyApproval::consumed_by>("consumed_by"),
    column<&FdbTopologyApproval::standing_authority>("standing_authority"),
    column<&FdbTopologyApproval::plan_hash, short_digest>("plan"),
    column<&FdbTopologyApproval::plan_hash>("plan_hash"),
    column<&FdbTopologyApproval::created_at>("created_at"),
};
// Adjacent string literals are joined with nothing between them, so "standing_" and "authority"
// form one column name; a space or comma at the break would split it. The sort key created_at is a
// column that the default list does not show.
constinit const View<FdbTopologyApproval> FDB_APPROVAL{
    {.default_list = "shortid,operation,method,approved_by,expires,consumed,plan",
     .long_list = "id,operation,method,approved_by,expires_at,consumed_at,consumed_by,standing_"
                  "authority,plan_hash,created_at",
     .default_sort = "-created_at"},
    FDB_APPROVAL_COLUMNS,
};

}  // namespace corveladm::views
