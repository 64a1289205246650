#include "corvel-setupd/service/storage/resume_files.hpp"

#include <gtest/gtest.h>

#include "corvel-setupd/service/storage/storage_phase.hpp"

namespace corvel::setupd::storage {
namespace {

constexpr std::string_view HEAD =
    "#!/usr/bin/bash\n"
    "# Resume the Corvel Cloud installer after the storage reboot.\n";
constexpr std::string_view BODY =
    "if [[ -f /opt/corvel-setup/state/complete ]]; then\n"
    "\t# Installed; nothing left to resume.\n"
    "\t/usr/sbin/svcadm disable site/corvel-setupd\n"
    "\texit 0\n"
    "fi\n"
    "exec /opt/corvel-setup/bin/corvel-setupd --resume \\\n"
    "    --state-dir /opt/corvel-setup/state \\\n"
    "    --corveladm /opt/corvel-setup/bin/corveladm \\\n"
    "    --banner-to /dev/console \\\n";

TEST(ResumeScript, AdvertisesTheAdminAddressOrEveryDhcpOneAndQuotesWhatItIsGiven) {
  const struct {
    ResumeInputs inputs;
    std::string advertise;
    std::string source;
  } cases[] = {
      {{.channel = "edge", .admin_address = "10.0.0.5"},
       "advertise=(--advertise 10.0.0.5)\n",
       "    --channel=edge \\\n"},
      {{.channel = "edge", .image_dir = Path("/images")},
       "advertise=()\n"
       "for addr in $(/usr/sbin/ipadm show-addr -p -o type,addr | awk -F: '$1 == \"dhcp\" { "
       "split($2, a, \"/\"); print a[1] }'); do\n"
       "\tadvertise+=(--advertise \"$addr\")\n"
       "done\n",
       "    --image-dir /opt/corvel-setup/images \\\n"},
      {{.channel = "it's $(x)", .admin_address = "a b"},
       "advertise=(--advertise 'a b')\n",
       "    '--channel=it'\\''s $(x)' \\\n"},
      {{.admin_address = "10.0.0.5"}, "advertise=(--advertise 10.0.0.5)\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resume_script(c.inputs), fmt::format("{}{}{}{}    \"${{advertise[@]}}\"\n", HEAD,
                                                   c.advertise, BODY, c.source));
  }
}

TEST(AfterCleanup, KeepsEitherErrorOrJoinsBoth) {
  const Result<> ok;
  const Result<int> worked = 7;
  const Result<int> broke = Error("copy failed").context("seed");
  const Result<> unmount = Error("busy").context("umount");
  EXPECT_EQ(after_cleanup(worked, ok).value(), 7);
  EXPECT_EQ(after_cleanup(broke, ok).error().joined(), "seed: copy failed");
  EXPECT_EQ(after_cleanup(worked, unmount).error().joined(), "umount: busy");
  EXPECT_EQ(after_cleanup(broke, unmount).error().joined(),
            "seed: copy failed (cleaning up afterwards failed too: umount: busy)");
}

}  // namespace
}  // namespace corvel::setupd::storage
