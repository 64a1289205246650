// The documents of the installer's HTTP API: what a paired browser sends and what it gets back.
//
// Requests are read from JSON bodies, the events query and the asset path (decode.hpp); replies
// are written compactly with every key present, an absent value as null (reply.hpp). The answers
// document, the plan, the findings and the facts inside them are the setup library's own records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/secret.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-record/described.hpp"

namespace corvel::setupd::api {

/// The installer's one-way lifecycle. A failed install goes back to applying only by a retry.
enum class InstallState { AwaitingApproval, Applying, Rebooting, Complete, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(InstallState);

enum class CheckStatus { Pass, Warn, Fail, Info };
CORVEL_DESCRIBED_ENUM(CheckStatus);

struct StatusResponse {
  InstallState state = InstallState::AwaitingApproval;
  std::string version;
  CORVEL_DESCRIBED;
};

struct PairRequest {
  Secret pin;
  CORVEL_DESCRIBED;
};

struct PairResponse {
  Secret token;
  CORVEL_DESCRIBED;
};

struct SystemVolumes {
  uint64_t swap_mib = 0;
  uint64_t dump_mib = 0;
  CORVEL_DESCRIBED;
};

struct ApplyRequest {
  config::Answers answers;
  std::string plan_hash;
  std::optional<std::string> admin_nic_mac;
  Secret root_password;
  std::optional<std::string> channel;
  CORVEL_DESCRIBED;
};

struct InstallCredential {
  std::string service;
  std::string endpoint;
  std::string username;
  Secret password;
  CORVEL_DESCRIBED;
};

struct InstallResult {
  std::optional<std::string> console_url;
  std::optional<std::string> console_address_url;
  std::vector<InstallCredential> credentials;
  CORVEL_DESCRIBED;
};

struct EventsQuery {
  std::optional<uint64_t> offset;
  CORVEL_DESCRIBED;
};

struct ApplyEvent {
  uint64_t offset = 0;
  std::string at;
  std::string line;
  CORVEL_DESCRIBED;
};

struct EventsResponse {
  InstallState state = InstallState::AwaitingApproval;
  std::vector<ApplyEvent> events;
  uint64_t next_offset = 0;
  CORVEL_DESCRIBED;
};

/// The segments of a request path below "/assets/", in order.
struct AssetPath {
  std::vector<std::string> path;
  CORVEL_DESCRIBED;
};

struct NetworkDefaults {
  std::optional<std::string> mac;
  std::string address;
  uint8_t prefix_len = 0;
  std::optional<std::string> gateway;
  bool fixed = false;
  CORVEL_DESCRIBED;
};

struct InstallDefaults {
  std::vector<std::string> resolvers;
  std::optional<std::string> assigned_server_uuid;
  std::optional<config::Answers> answers;
  std::optional<NetworkDefaults> network;
  CORVEL_DESCRIBED;
};

struct PreflightRequest {
  config::Answers answers;
  std::optional<std::string> admin_nic_mac;
  CORVEL_DESCRIBED;
};

struct PreflightCheck {
  std::string id;
  std::string title;
  CheckStatus status = CheckStatus::Pass;
  std::string detail;
  CORVEL_DESCRIBED;
};

struct PreflightResponse {
  std::vector<PreflightCheck> checks;
  bool blocked = false;
  CORVEL_DESCRIBED;
};

struct PlanRequest {
  config::Answers answers;
  CORVEL_DESCRIBED;
};

struct PlanResponse {
  std::string preview;
  config::Plan plan;
  std::string plan_hash;
  std::string answers_fingerprint;
  std::vector<config::Finding> findings;
  bool blocked = false;
  std::optional<SystemVolumes> system_volumes;
  CORVEL_DESCRIBED;
};

/// The body of every refusal. Unlike the replies, it leaves out an absent `error_code`.
struct ErrorReplyBody {
  std::string request_id;
  std::optional<std::string> error_code;
  std::string message;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::setupd::api
