// Where each vendor publishes: one table, whose defaults lie under ".example" so that a build that
// nobody has configured contacts no stranger. The build setting CORVEL_NOCLOUD_SITES replaces any
// of them (docs/build-settings.md); paths, queries and file names stay the profiles' own.
#pragma once

#include <string>
#include <string_view>

namespace corvel::nocloud {

enum class Site {
  UbuntuImages,  ///< the Simple Streams catalogue and the images it names
  UbuntuHome,
  DebianArchive,  ///< the suites' Release files
  DebianImages,   ///< the cloud images and their SHA512SUMS
  DebianHome,
  RockyDownload,
  RockyHome,
  AlmaRepository,
  AlmaHome,
  CentosImages,
  CentosHome,
  FedoraSite,        ///< releases.json and the homepage
  OracleRepository,  ///< the templates page
  OracleHome,        ///< a full URL
  OpensuseDownload,
  OpensuseHome,
  AlpineSite,  ///< releases.json and the homepage
  AlpineMirror,
  ArchMirror,
  ArchHome,
  FreebsdDownload,
  FreebsdHome,
  OmniosDownload,
  OmniosHome,
  CodeHostApi,        ///< the release API of the code host that OpenBSD and Talos publish on
  OpenbsdRepository,  ///< owner/name on the code host
  OpenbsdHome,        ///< a full URL
  OpenbsdBuildSite,   ///< a host name, quoted in descriptions
  TalosFactory,
  TalosHome,
  VesprixBuilds,  ///< a full URL ending in "/": the public folder of builds
  VesprixHome,
};

/// The site's value: an origin such as "https://fedora.example" without a final "/", or for the
/// entries noted above the value itself.
std::string site(Site which);

}  // namespace corvel::nocloud
