// host-apply apply|destroy [--yes] [--agent NAME --entry FILE [--trigger ID]...]
//            [--network STUB VNIC ADDRESS PREFIX]
// host-apply fetch URL FILE
//
// Builds a `Setup` of one agent group (its channel entry read from FILE, as JSON) followed by the
// network group, on the live host, and applies it or tears it down. It prints what the driver
// prints, an error on standard error, and exits 1 on failure and 3 when the operator declined.
// `fetch` downloads as images and bundles are downloaded, and prints the digest.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/number.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-record/json.hpp"
#include "host-resources/http.hpp"
#include "host-resources/resources/real_host.hpp"
#include "host-resources/resources/standard_groups.hpp"
#include "host-resources/setup.hpp"

namespace {

using corvel::Result;
using namespace host_resources;

struct Arguments {
  bool destroy = false;
  bool yes = false;
  std::optional<std::string> agent;
  std::optional<std::string> entry_file;
  std::optional<std::vector<std::string>> triggers;
  std::optional<resources::group::HostNetworkSpec> network;
};

Result<Arguments> parse(std::vector<std::string> words) {
  if (words.empty() || (words[0] != "apply" && words[0] != "destroy"))
    return corvel::fail("usage: host-apply apply|destroy [options]");
  Arguments args;
  args.destroy = words[0] == "destroy";
  for (size_t i = 1; i < words.size(); ++i) {
    const auto& word = words[i];
    const auto next = [&]() -> Result<std::string> {
      if (i + 1 == words.size()) return corvel::fail("{} needs a value", word);
      return words[++i];
    };
    if (word == "--yes") {
      args.yes = true;
    } else if (word == "--agent") {
      args.agent = TRY(next());
    } else if (word == "--entry") {
      args.entry_file = TRY(next());
    } else if (word == "--trigger") {
      if (!args.triggers) args.triggers.emplace();
      args.triggers->push_back(TRY(next()));
    } else if (word == "--network") {
      resources::group::HostNetworkSpec spec{TRY(next()), TRY(next()), TRY(next())};
      const auto prefix = TRY(next());
      spec.prefix_len = TRY(corvel::parse_int<uint32_t>(prefix).context("prefix {}", prefix));
      args.network = spec;
    } else {
      return corvel::fail("unknown argument {}", word);
    }
  }
  return args;
}

Result<int> run(const Arguments& args) {
  auto host = std::make_shared<resources::RealHost>(TRY(corvel::open_host()));
  setup::Setup setup;
  if (args.agent) {
    std::optional<corvel::channel::AgentEntry> entry;
    if (args.entry_file) {
      const auto text =
          TRY(corvel::read_file(*args.entry_file).context("read {}", *args.entry_file));
      entry = TRY(corvel::record::from_json<corvel::channel::AgentEntry>(text));
    }
    setup.root.add(resources::group::agent_group(host, *args.agent, entry, args.triggers));
  }
  if (args.network) setup.root.add(resources::group::network_group(host, *args.network));

  const auto outcome =
      TRY(args.destroy ? setup.destroy(args.yes, corvel::cli::prompt_key_confirmation)
                       : setup.apply(args.yes, corvel::cli::prompt_key_confirmation));
  return outcome == setup::Outcome::Declined ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  corvel::init_logging("CORVELADM_LOG", "warn,host_resources=info");
  if (argc == 5 && std::string_view(argv[1]) == "fetch") {
    const auto size = std::strtoull(argv[3], nullptr, 10);
    const auto digest = host_resources::http::http_download(argv[2], size, argv[4]);
    if (digest) return std::printf("%s\n", digest->c_str()) < 0;
    std::fprintf(stderr, "error: %s\n", digest.error().joined().c_str());
    return 1;
  }
  auto args = parse({argv + 1, argv + argc});
  auto code = args ? run(*args) : Result<int>(args.error());
  if (code) return *code;
  std::fprintf(stderr, "error: %s\n", code.error().joined().c_str());
  return 1;
}
