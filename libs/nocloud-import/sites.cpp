#include "nocloud-import/sites.hpp"

#include <array>
#include <optional>

#include "corvel-base/environment.hpp"
#include "corvel-base/text.hpp"
#include "corvel-settings/settings.hpp"

namespace corvel::nocloud {
namespace {

struct Entry {
  Site which;
  std::string_view name;  ///< the key of the build setting
  std::string_view value;
};

constexpr std::array SITES = {
    Entry{Site::UbuntuImages, "ubuntu-images", "https://cloud-images.ubuntu.example"},
    Entry{Site::UbuntuHome, "ubuntu-home", "https://ubuntu.example"},
    Entry{Site::DebianArchive, "debian-archive", "https://deb.debian.example"},
    Entry{Site::DebianImages, "debian-images", "https://cloud.debian.example"},
    Entry{Site::DebianHome, "debian-home", "https://www.debian.example"},
    Entry{Site::RockyDownload, "rocky-download", "https://download.rockylinux.example"},
    Entry{Site::RockyHome, "rocky-home", "https://rockylinux.example"},
    Entry{Site::AlmaRepository, "alma-repository", "https://repo.almalinux.example"},
    Entry{Site::AlmaHome, "alma-home", "https://almalinux.example"},
    Entry{Site::CentosImages, "centos-images", "https://cloud.centos.example"},
    Entry{Site::CentosHome, "centos-home", "https://www.centos.example"},
    Entry{Site::FedoraSite, "fedora-site", "https://fedoraproject.example"},
    Entry{Site::OracleRepository, "oracle-repository", "https://yum.oracle.example"},
    Entry{Site::OracleHome, "oracle-home", "https://www.oracle.example/linux/"},
    Entry{Site::OpensuseDownload, "opensuse-download", "https://download.opensuse.example"},
    Entry{Site::OpensuseHome, "opensuse-home", "https://www.opensuse.example"},
    Entry{Site::AlpineSite, "alpine-site", "https://alpinelinux.example"},
    Entry{Site::AlpineMirror, "alpine-mirror", "https://dl-cdn.alpinelinux.example"},
    Entry{Site::ArchMirror, "arch-mirror", "https://geo.mirror.pkgbuild.example"},
    Entry{Site::ArchHome, "arch-home", "https://archlinux.example"},
    Entry{Site::FreebsdDownload, "freebsd-download", "https://download.freebsd.example"},
    Entry{Site::FreebsdHome, "freebsd-home", "https://www.freebsd.example"},
    Entry{Site::OmniosDownload, "omnios-download", "https://downloads.omnios.example"},
    Entry{Site::OmniosHome, "omnios-home", "https://omnios.example"},
    Entry{Site::CodeHostApi, "code-host-api", "https://api.code-host.example"},
    Entry{Site::OpenbsdRepository, "openbsd-repository", "nocloud-builds/openbsd-cloud-image"},
    Entry{Site::OpenbsdHome, "openbsd-home", "https://openbsd-cloud.example/"},
    Entry{Site::OpenbsdBuildSite, "openbsd-build-site", "openbsd-cloud.example"},
    Entry{Site::TalosFactory, "talos-factory", "https://factory.talos.example"},
    Entry{Site::TalosHome, "talos-home", "https://www.talos.example"},
    Entry{Site::VesprixBuilds, "vesprix-builds",
          "https://builds.vesprix.example/Morlek_Dev/public/Vesprix/"},
    Entry{Site::VesprixHome, "vesprix-home", "https://vesprix.example"},
};

/// In a build that trusts the test authority, the tests serve every site from one local server:
/// "https://host/path" is read as "<mirror>/host/path".
constexpr const char* TEST_MIRROR_VARIABLE = "CORVEL_NOCLOUD_TEST_MIRROR";

std::optional<std::string_view> configured(std::string_view name) {
  for (const auto pair : split(settings::NOCLOUD_SITES, ";")) {
    const auto halves = split_once(pair, "=");
    if (halves && trim(halves->first) == name) return trim(halves->second);
  }
  return std::nullopt;
}

std::string mirrored(std::string value) {
  if constexpr (!settings::TEST_TRUST) return value;
  const auto mirror = nonempty_env_var(TEST_MIRROR_VARIABLE);
  const auto rest = strip_prefix(value, "https://");
  if (!mirror || !rest) return value;
  return fmt::format("{}/{}", trim_end(*mirror, '/'), *rest);
}

}  // namespace

std::string site(Site which) {
  for (const auto& entry : SITES) {
    if (entry.which != which) continue;
    return mirrored(std::string(configured(entry.name).value_or(entry.value)));
  }
  return {};
}

}  // namespace corvel::nocloud
