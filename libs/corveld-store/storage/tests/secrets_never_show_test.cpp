// Every record that holds a secret, in each form that a person may read: its view, its debug
// forms, and the errors of reading it. The forms are printed too, so that a search of the test
// output for the secrets finds nothing.
#include <iostream>

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/storage/dorvad_view.hpp"
#include "corveld-store/storage/dorvafs_deployment.hpp"
#include "corveld-store/storage/tests/dorvad_fixture.hpp"

namespace corvel::store {
namespace {

const std::string KEY = "5ec2e7000000000000000000000000000000000000000000000000000000c0de";

TEST(SecretsNeverShow, InViewsDebugFormsOrErrors) {
  auto dorvad = testing::active();
  auto fs_secrets = DorvafsClusterSecrets::generate();
  fs_secrets.fs_root_key = DorvafsKey::from_hex(KEY).take();
  auto fs =
      DorvafsDeployment::from_plan(testing::id(9), {.name = "fs"}, "rev", fs_secrets, testing::T0);

  std::vector<std::string> shown{
      record::to_json(DorvadDeploymentView::from(dorvad)),
      record::to_debug(dorvad),
      record::to_debug_pretty(dorvad),
      record::to_debug(dorvad.secrets),
      record::to_json(fs.view()),
      record::to_debug(fs),
      record::to_debug_pretty(fs_secrets),
      record::to_debug(fs_secrets.fs_root_key),
      testing::refusal(dorvad.apply_fdb_ha_policy_upgrade("cap-token-key-3f9a", "h", testing::T0)),
  };
  auto with_key = [&](std::string_view value) {
    return fmt::format(R"({{"mount_cap_token_key":{},"mount_issuer_key_id":"m"}})", value);
  };
  for (const auto& bad : {with_key("\"" + KEY.substr(1) + "\""), with_key("1" + KEY.substr(0, 15)),
                          with_key("[\"" + KEY + "\"]")}) {
    shown.push_back(record::from_json<DorvafsClusterSecrets>(bad).error().message());
  }

  const std::vector<std::string> secrets{KEY.substr(2, 20),    KEY.substr(3, 12),
                                         "cap-token-key-3f9a", "admin-token-77c1",
                                         "ROOTKEYID42",        "root-secret-5e0d"};
  for (const auto& text : shown) {
    std::cout << text << "\n";
    for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace corvel::store
