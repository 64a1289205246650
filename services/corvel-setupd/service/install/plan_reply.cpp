#include "corvel-setupd/service/install/plan_reply.hpp"

#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/preview/preview.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-setupd/service/install/issuer.hpp"
#include "corvel-setupd/service/storage/controllers.hpp"

namespace corvel::setupd::server {
namespace {

/// Why the accepted issuer is insecure, for the warning that takes the refusal's place.
std::string_view insecure_issuer_reason(const config::Answers& answers, const config::Plan& plan) {
  if (answers.datacenter && answers.datacenter->definition.dns)
    return "the sign-in (SSO) issuer will be served over plaintext HTTP, without a certificate. "
           "Password sign-in is unaffected";
  const auto admin = plan.networks.find("admin");
  if (admin != plan.networks.end() && admin->second.host_private)
    return "the sign-in (SSO) issuer will be this machine's address over plaintext HTTP, so SSO "
           "stops working if that address changes. Password sign-in is unaffected";
  return "the sign-in (SSO) issuer will be this machine's address over plaintext HTTP, which the "
         "founder pivot retires, so SSO will not survive the install and only password sign-in "
         "remains";
}

}  // namespace

std::expected<api::PlanResponse, api::HttpError> plan_for(
    const config::Answers& answers, const config::Facts& facts, bool accept_insecure_issuer,
    std::string_view boot_parameters, const std::vector<storage::ImportablePool>& installed,
    const std::optional<std::string>& hiding_mode,
    const std::vector<config::Finding>& skipped_keys) {
  config::Plan plan = config::resolve(answers, facts);
  api::PlanResponse reply{.plan_hash = config::plan_hash(plan),
                          .answers_fingerprint = config::answers_fingerprint(answers),
                          .findings = plan.findings};
  auto& findings = reply.findings;
  if (auto refusal = storage::installed_refusal(facts, installed)) findings.push_back(*refusal);
  if (auto no_disks = controllers::no_disks(facts, hiding_mode)) {
    findings.push_back(*no_disks);
  } else if (auto refusal = storage::storage_refusal(plan, facts, boot_parameters)) {
    findings.push_back(*refusal);
  }
  if (auto refusal = issuer::issuer_refusal(answers, plan)) {
    if (accept_insecure_issuer) {
      refusal->severity = config::Severity::Warning;
      refusal->message = fmt::format(
          "corvel/unattended.json accepts an insecure issuer (accept_insecure_issuer): {}",
          insecure_issuer_reason(answers, plan));
    }
    findings.push_back(*refusal);
  }
  findings.insert(findings.end(), skipped_keys.begin(), skipped_keys.end());
  reply.blocked = config::error_count(findings) > 0;
  reply.preview = config::render_preview(plan);
  reply.plan = std::move(plan);
  return reply;
}

}  // namespace corvel::setupd::server
