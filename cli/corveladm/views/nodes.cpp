/*
 * Lays out compute nodes, legacy node summaries, boot records and platform image staging requests
 * as tables, and a single node also as fields. The node table works on CnRow, which joins a node
 * with its traits and labels, so its columns reach the node's members through of_cn. The field
 * list takes the bare node and adds some rows only when their values are present. Two text helpers
 * at the end turn gateway image seeds and labels into single cells.
 */
#include "corveladm/views/nodes.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::views {

using admin::BootRecord;
using admin::CnView;
using admin::LegacyCnSummary;
using admin::PiStageRequest;

// Flattening cn puts the node's fields at the same level as traits and labels instead of under a
// key of their own, and traits or labels that are empty are left out.
CORVEL_RECORD(CnRow, FIELD(cn).flatten(), FIELD(traits).omit_empty(), FIELD(labels).omit_empty());

namespace {

// Chains CnRow::cn with a CnView member into one getter. It is a constexpr pointer, which is what
// lets it serve as a template argument of column.
template <auto Member>
constexpr auto of_cn = &within<&CnRow::cn, Member>;

// Member must point to an optional; the result tells whether it is set, not what it holds.
template <auto Member>
bool has(const PiStageRequest& request) {
  return (request.*Member).has_value();
}

// Names the kind of digest instead of saying "yes", and leaves the cell empty when the request
// carries none.
Cell sha256_if(bool pinned) {
  return pinned ? Cell("sha256") : Cell();
}

// Works on decoded characters rather than bytes, so text outside ASCII stays whole. Each control
// character becomes one space, so a carriage return followed by a line feed leaves two.
std::string on_one_line(std::string_view text) {
  auto chars = to_chars(text);
  std::ranges::replace_if(chars, is_control, U' ');
  return from_chars(chars);
}

}  // namespace

// Traits and labels sit beside cn in the row, so their columns use lambdas on the row rather than
// of_cn.
constexpr Column CN_COLUMNS[] = {
    column<of_cn<&CnView::server_uuid>, short_id>("shortid"),
    column<of_cn<&CnView::server_uuid>>("server_uuid"),
    column<of_cn<&CnView::hostname>>("hostname"),
    column<of_cn<&CnView::state>>("state"),
    column<of_cn<&CnView::role>>("role"),
    column<of_cn<&CnView::admin_ip>>("admin_ip"),
    column<of_cn<&CnView::last_seen>, age_now>("seen"),
    column<of_cn<&CnView::last_seen>>("last_seen"),
    column<of_cn<&CnView::registered_at>, age_now>("age"),
    column<of_cn<&CnView::registered_at>>("registered_at"),
    column<of_cn<&CnView::approved_at>>("approved_at"),
    column<of_cn<&CnView::setup_progress>>("setup_progress"),
    column<[](const CnRow& row) { return store::format_traits(row.traits); }>("traits"),
    column<[](const CnRow& row) { return labels_text(row.labels); }>("labels"),
};
constinit const View<CnRow> CN{
    {.default_list = "shortid,hostname,state,role,admin_ip,seen,age,traits",
     .long_list = "server_uuid,hostname,state,role,admin_ip,last_seen,registered_at,approved_at,"
                  "setup_progress,traits,labels",
     .default_sort = "hostname"},
    CN_COLUMNS,
};

constexpr Column LEGACY_CN_COLUMNS[] = {
    column<&LegacyCnSummary::server_uuid, short_id>("shortid"),
    column<&LegacyCnSummary::server_uuid>("server_uuid"),
    column<&LegacyCnSummary::hostname>("hostname"),
    column<&LegacyCnSummary::state>("state"),
    column<&LegacyCnSummary::managed_instance_count>("managed").right(),
    column<&LegacyCnSummary::legacy_vm_count>("legacy").right(),
    column<&LegacyCnSummary::last_seen, age_now>("seen"),
    column<&LegacyCnSummary::last_seen>("last_seen"),
};
constinit const View<LegacyCnSummary> LEGACY_CN{
    {.default_list = "shortid,hostname,state,managed,legacy,seen",
     .long_list = "server_uuid,hostname,state,managed,legacy,last_seen",
     .default_sort = "hostname"},
    LEGACY_CN_COLUMNS,
};

// last_pi and last_pi_booted read the same member; the default list uses the shorter heading and
// the long list the full name.
constexpr Column BOOT_RECORD_COLUMNS[] = {
    column<&BootRecord::mac>("mac"),
    column<&BootRecord::state>("state"),
    column<&BootRecord::boot_mode>("mode"),
    column<&BootRecord::assigned_pi>("assigned_pi"),
    column<&BootRecord::last_pi_booted>("last_pi"),
    column<&BootRecord::last_pi_booted>("last_pi_booted"),
    column<&BootRecord::address>("address"),
    column<&BootRecord::server_uuid, short_id>("cn"),
    column<&BootRecord::server_uuid>("server_uuid"),
    column<&BootRecord::rack>("rack"),
    column<&BootRecord::port>("port"),
    column<&BootRecord::service_tag>("service_tag"),
    column<&BootRecord::discovered_at>("discovered_at"),
    column<&BootRecord::last_boot_at, age_now>("last_boot"),
    column<&BootRecord::last_boot_at>("last_boot_at"),
};
// A boot record is listed and sorted by its MAC address, and the node's id is just one of its
// columns.
constinit const View<BootRecord> BOOT_RECORD{
    {.default_list = "mac,state,mode,assigned_pi,last_pi,address,cn,last_boot",
     .long_list = "mac,state,mode,assigned_pi,last_pi_booted,address,server_uuid,rack,port,"
                  "service_tag,discovered_at,last_boot_at",
     .default_sort = "mac"},
    BOOT_RECORD_COLUMNS,
};

// pinned and boot only tell whether a digest and a boot URL were given; the values themselves have
// columns in the long list.
constexpr Column PI_STAGING_COLUMNS[] = {
    column<&PiStageRequest::stamp>("stamp"),
    column<has<&PiStageRequest::platform_sha256>, sha256_if>("pinned"),
    column<has<&PiStageRequest::boot_url>, yes_no>("boot"),
    column<&PiStageRequest::platform_url>("platform_url"),
    column<&PiStageRequest::platform_sha256>("platform_sha256"),
    column<&PiStageRequest::boot_url>("boot_url"),
};
constinit const View<PiStageRequest> PI_STAGING{
    {.default_list = "stamp,pinned,boot,platform_url",
     .long_list = "stamp,pinned,boot,platform_url,platform_sha256,boot_url",
     .default_sort = "stamp"},
    PI_STAGING_COLUMNS,
};

Fields cn_show(const CnView& cn) {
  Fields fields{
      {"server_uuid", cn.server_uuid},
      {"hostname", cn.hostname},
      {"state", cn.state},
      {"role", cn.role},
      {"admin_ip", cn.admin_ip},
      {"registered_at", cn.registered_at},
      {"approved_at", cn.approved_at},
      {"last_seen", cn.last_seen},
      {"setup_progress", cn.setup_progress},
  };
  // From here on rows are added only when there is something to show, so a node without a setup
  // error, claim code or bound key ends at setup_progress.
  if (cn.last_setup_error) fields.push_back({"setup_error", cn.last_setup_error});
  // The code and its expiry are added together, so an expiry is never listed without the code it
  // belongs to.
  if (cn.claim_code) {
    fields.push_back({"claim_code", cn.claim_code});
    fields.push_back({"claim_code_expires_at", cn.claim_code_expires_at});
  }
  if (cn.bound_api_key_id) fields.push_back({"bound_api_key_id", cn.bound_api_key_id});
  return fields;
}

std::string gateway_image_cell(const admin::GatewayImageSeed& seed) {
  const auto cell = fmt::format("{} ({})", seed.state, short_id(seed.image_id));
  // Only a missing image explains itself. A reason on a seed in another state is ignored, and a
  // missing one without a reason ends after the id.
  if (seed.state != store::GatewayImageState::Missing || !seed.reason) return cell;
  // The reason may span several lines, which would break the table row, so it is flattened first.
  return fmt::format("{}: {}", cell, on_one_line(*seed.reason));
}

// The labels come from a std::map, so they are written in key order and equal sets of labels give
// equal texts.
std::string labels_text(const CnLabels& labels) {
  return join(labels, " ", [](const auto& label) { return label.first + "=" + label.second; });
}

}  // namespace corveladm::views
