// Zones in memory, for the resources that use the zone host: what was asked is in `calls`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host-resources/resources/quarn.hpp"

namespace host_resources::testing {

using resources::ReadyProbe;
using resources::Uuid;

// Filled by position as alias, image and running, both in add and in zone_create, so the order of
// these fields matters. The fields after them keep their defaults, which make a zone ready and its
// creation complete.
struct MemoryZone {
  std::string alias;
  std::optional<Uuid> image;
  bool running = false;
  // Decides both the probe and the wait; a test clears it to get a zone that does not come up.
  bool ready = true;
  std::map<std::string, std::string> files;
  /// Whether its creation was cut off.
  bool create_interrupted = false;
  /// What an interrupted reprovision left unfinished.
  std::optional<std::string> unfinished;
};

// The interface's methods are const, hence the mutable members. Operations and the wait are logged
// in call order, while plain queries leave no entry. For an unknown zone the queries about
// running, image and interrupted work answer false or nothing, and deletion succeeds; methods that
// use at() throw std::out_of_range.
class MemoryQuarn : public resources::Quarn {
 public:
  mutable std::map<Uuid, MemoryZone> zones;
  mutable std::vector<std::string> calls;
  /// What `zone_wait_ready` answers for a zone that is not ready.
  std::string timeout_message = "timed out waiting for zone";

  // Sets up a zone without logging a creation, and has it running unless told otherwise. The
  // returned uuid is random, so a test must keep it.
  Uuid add(std::string alias, std::optional<Uuid> image, bool running = true) {
    const auto uuid = Uuid::random();
    zones[uuid] = {std::move(alias), image, running};
    return uuid;
  }

  corvel::Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const override {
    // If two zones share an alias, the one first in uuid order is returned.
    for (const auto& [uuid, zone] : zones)
      if (zone.alias == alias) return uuid;
    return std::nullopt;
  }
  corvel::Result<> zone_create(const corvel::record::Value& payload) const override {
    calls.push_back("create");
    // The payload chooses the uuid, and it must parse. Creating with a uuid already in use
    // replaces that zone.
    const auto uuid = Uuid::parse(payload["uuid"].as_string().value_or("")).value();
    // An image uuid that does not parse leaves the zone without an image instead of failing, and
    // the new zone runs at once.
    zones[uuid] = {std::string(payload["alias"].as_string().value_or("")),
                   Uuid::parse(payload["image_uuid"].as_string().value_or("")).ok(), true};
    return {};
  }
  corvel::Result<> zone_delete(const Uuid& zone) const override {
    calls.push_back("delete");
    zones.erase(zone);
    return {};
  }
  corvel::Result<bool> zone_create_interrupted(const Uuid& zone) const override {
    const auto found = zones.find(zone);
    return found != zones.end() && found->second.create_interrupted;
  }
  // Same effect as a deletion but a different log entry, so a test can tell the clean-up of a
  // cut-off creation from a normal delete.
  corvel::Result<> zone_undo_create(const Uuid& zone) const override {
    calls.push_back("undo create");
    zones.erase(zone);
    return {};
  }
  corvel::Result<> zone_restart(const Uuid& zone) const override {
    calls.push_back("restart");
    zones.at(zone).running = true;
    return {};
  }
  corvel::Result<bool> zone_running(const Uuid& zone) const override {
    const auto found = zones.find(zone);
    return found != zones.end() && found->second.running;
  }
  corvel::Result<> zone_boot(const Uuid& zone) const override {
    calls.push_back("boot");
    zones.at(zone).running = true;
    return {};
  }
  corvel::Result<> zone_reprovision(const Uuid& zone, const Uuid& image) const override {
    // The image is part of the entry, so a test can check which one was asked for.
    calls.push_back("reprovision " + image.to_string());
    zones.at(zone).image = image;
    // A reprovision that completes also settles an earlier one that was interrupted.
    zones.at(zone).unfinished.reset();
    return {};
  }
  corvel::Result<std::optional<Uuid>> zone_image_uuid(const Uuid& zone) const override {
    const auto found = zones.find(zone);
    // An unknown zone and a zone without an image give the same answer.
    if (found == zones.end()) return std::nullopt;
    return found->second.image;
  }
  corvel::Result<std::optional<std::string>> zone_unfinished_reprovision(
      const Uuid& zone) const override {
    const auto found = zones.find(zone);
    if (found == zones.end()) return std::nullopt;
    return found->second.unfinished;
  }
  corvel::Result<std::optional<std::string>> zone_read_file(const Uuid& zone,
                                                            std::string_view path) const override {
    // The zone must exist; a file it does not have is an empty result, not an error.
    const auto& files = zones.at(zone).files;
    const auto found = files.find(std::string(path));
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
  corvel::Result<std::optional<std::string>> zone_metadata(const Uuid&,
                                                           std::string_view) const override {
    return std::nullopt;
  }
  corvel::Result<bool> zone_probe(const Uuid& zone, const ReadyProbe&) const override {
    return zones.at(zone).ready;
  }
  corvel::Result<> zone_wait_ready(const Uuid& zone, const ReadyProbe& probe) const override {
    calls.push_back("wait");
    // Returns at once in either case. Without a probe there is nothing to wait for, so even a zone
    // that is not ready passes.
    if (std::holds_alternative<resources::NoProbe>(probe) || zones.at(zone).ready) return {};
    // Passed as an argument and not as the format, so braces in the message stay as they are.
    return corvel::fail("{}", timeout_message);
  }
};

}  // namespace host_resources::testing
