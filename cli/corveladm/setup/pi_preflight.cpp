#include "corveladm/setup/pi_preflight.hpp"

#include "corvel-cli-core/print.hpp"
#include "corvel-pi-source/source.hpp"
#include "corvel-record/debug.hpp"
#include "corveld-store/compute/boot_projection.hpp"

namespace corveladm::setup {
namespace {

namespace config = corvel::config;

corvel::pi::PiSource source_of(config::PiSourceName name) {
  switch (name) {
    case config::PiSourceName::Vesprix:
      return corvel::pi::PiSource::Vesprix;
    case config::PiSourceName::ZezevudoRedad:
      return corvel::pi::PiSource::VudidedaDuzoz;
  }
  std::unreachable();
}

}  // namespace

Result<> platform_image_preflight(const config::Answers& answers,
                                  const corvel::http::Client& client) {
  const auto& booter = answers.definition().booter;
  if (!booter || !booter->pi) return {};
  const auto& selection = *booter->pi;

  println("== PI source preflight ==");
  const std::string_view stamp = selection.stamp ? *selection.stamp : corvel::pi::LATEST;
  const auto image =
      TRY(corvel::pi::resolve(client, source_of(selection.source), selection.base_url, stamp)
              .context("resolve the answers-selected platform image (booter.pi)"));
  TRY(corvel::store::require_boot_tarball(selection, image));
  println("  ok    booter.pi          {} {}", corvel::record::to_debug(selection.source),
          image.stamp);
  return {};
}

}  // namespace corveladm::setup
