/*
 * Keeps one ConsoleNetwork as pretty-printed JSON in the state directory and reads it back, with
 * one field list serving both directions.
 */
#include "corvel-setupd/service/network/console_network.hpp"

#include <fcntl.h>

#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::setupd::netask {

CORVEL_RECORD(ConsoleNetwork, FIELD(link), FIELD(mac), FIELD(ip), FIELD(prefix_len), FIELD(gateway),
              FIELD(resolvers));

std::optional<ConsoleNetwork> load(const Path& state_dir) {
  auto text = read_file(state_dir / CONSOLE_NETWORK_FILE);
  // A file that cannot be read and one that is not UTF-8 look the same to the caller: no network.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto network = record::from_json<ConsoleNetwork>(*text);
  if (!network) return std::nullopt;
  return std::move(*network);
}

Result<> save(const Path& state_dir, const ConsoleNetwork& network) {
  // The lambda gives TRY a place to return to, so a failure in any of the steps gets the same
  // context.
  return [&]() -> Result<> {
    TRY(make_directories(state_dir));
    const Path path = state_dir / CONSOLE_NETWORK_FILE;
    auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, WORLD_READABLE));
    return write_all(file.get(), record::to_json_pretty(network));
  }()
                      .context("keep the network that was typed");
}

}  // namespace corvel::setupd::netask
