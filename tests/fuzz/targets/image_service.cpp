// What an upstream image service sends `image avail` and `image import`: the listing of its
// manifests and the manifest of one image. An input is read as both.
//
// A listing prints as rows that cannot steer a terminal and is shown as JSON that reads back the
// same; a manifest reaches the control plane's import request unchanged.

#include "corvel-admin-client/images.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/json.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

template <class T>
void require_read_back(const T& value, std::string_view input) {
  const auto written = record::to_json(value);
  const auto again = record::from_json<T>(written);
  require(again.has_value() && record::to_json(*again) == written, "what is shown reads back",
          input);
}

template <class... Args>
void require_row(fmt::format_string<Args...> format, Args&&... args) {
  const auto row = cli::detail::scrubbed_line(format, fmt::make_format_args(args...));
  require(row.ends_with('\n') && row.find('\n') == row.size() - 1, "a row is one line", row);
  require_printable(row);
}

void try_listing(std::string_view input) {
  const auto manifests = record::from_json<std::vector<admin::Manifest>>(input);
  if (!manifests) return;
  require_read_back(*manifests, input);
  for (const auto& m : *manifests) {
    const uint64_t size = m.files.empty() ? 0 : m.files.front().size;
    require_row("{:<36}  {:<24}  {:<12}  {:<8}  {:<14}  {}", m.uuid, m.name, m.version,
                record::wire_name(m.os), record::wire_name(m.type), size);
  }
}

void try_manifest(std::string_view input) {
  auto manifest = record::from_json<admin::Manifest>(input);
  if (!manifest) return;
  require_read_back(*manifest, input);

  const auto sent = record::to_json(*manifest);
  const admin::NewImageImport body{
      .source =
          admin::ImageImportSource::Lumvex{
              *std::move(manifest), "https://images.example/images/x/file", std::string(64, '0')},
      .target = admin::ImageOwnerTarget::Silo{Uuid{}},
  };
  require_read_back(body, input);
  const auto* lumvex = body.source.get_if<admin::ImageImportSource::Lumvex>();
  require(lumvex && record::to_json(lumvex->manifest) == sent,
          "the manifest is imported as it was read", input);
}

}  // namespace

void try_input(std::string_view input) {
  try_listing(input);
  try_manifest(input);
}

}  // namespace corvel::fuzz
