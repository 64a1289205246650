# What a distributor of the programs decides. docs/build-settings.md describes each setting.
# A target that depends on corvel-settings reads them from "corvel-settings/settings.hpp".

set(CORVEL_PUBLISHER_PUBLIC_KEY "" CACHE STRING
  "The base64 line of the release publisher's minisign public key")
set(CORVEL_CHANNEL_BASE_URL "https://releases.corvel.example/channels" CACHE STRING
  "The folder of the public release channels' manifests")
set(CORVEL_PI_VESPRIX_BASE_URL "https://builds.corvel.example/public" CACHE STRING
  "The default base URL of the platform-image source vesprix")
set(CORVEL_PI_VUDIDEDA_DUZOZ_BASE_URL
  "https://builds.corvel.example/public/builds/vudideda-duzoz" CACHE STRING
  "The default base URL of the platform-image source vudideda-duzoz")
set(CORVEL_DEFAULT_IMAGE_SOURCE "https://images.vesprix.example" CACHE STRING
  "The upstream image server of a new configuration")
set(CORVEL_BUILD_STAMP "" CACHE STRING
  "What a release channel calls this build")
set(CORVEL_BUILTIN_ROOTS "/usr/share/ca-certificates/mozilla" CACHE PATH
  "The folder whose *.crt files are the trust roots of a host that has none")
set(CORVEL_SETUPD_PAGE_DIR ${PROJECT_SOURCE_DIR}/services/corvel-setupd/web/dist CACHE PATH
  "The installer page's build folder, whose files corvel-setupd compiles in")
set(CORVEL_SETUPD_NTP_HOST "pool.ntp.example" CACHE STRING
  "The time server that an installed node's configuration names when the plan gives none")
set(CORVEL_EXTRA_ROOTS "" CACHE FILEPATH
  "A PEM file of authorities that every HTTPS client trusts beside the public roots")

set(CORVEL_NOCLOUD_SITES "" CACHE STRING
  "Where the vendors' cloud images are read, as name=value pairs joined by ';' over the defaults")

set(CORVEL_ACME_STAGING_ROOTS "" CACHE FILEPATH
  "A PEM file of the ACME staging roots that --acme-staging gives a zone to trust")

include(${CMAKE_CURRENT_LIST_DIR}/test_trust.cmake)
if(CORVEL_TEST_TRUST)
  set(CORVEL_TEST_TRUST_BOOL true)
else()
  set(CORVEL_TEST_TRUST_BOOL false)
endif()

set(CORVEL_ACME_STAGING_ROOTS_PEM "")
if(CORVEL_ACME_STAGING_ROOTS)
  file(READ ${CORVEL_ACME_STAGING_ROOTS} CORVEL_ACME_STAGING_ROOTS_PEM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVEL_ACME_STAGING_ROOTS})
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.hpp.in settings/corvel-settings/settings.hpp @ONLY)
add_library(corvel-settings INTERFACE)
target_include_directories(corvel-settings INTERFACE ${CMAKE_BINARY_DIR}/settings)
