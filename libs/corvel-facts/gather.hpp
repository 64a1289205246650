// What does this machine look like? `gather` runs the global zone's tools one after another, reads
// what they print and merges it into one facts snapshot, which the setup resolver matches an
// answers document against.
//
// Gathering only reads the host. It tolerates a tool whose answer would only leave a field empty,
// and fails, with a `GatherError` in the chain, where the snapshot would be wrong without it.
// Every call blocks until its tools have finished; there is no time-out.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-facts/parse.hpp"
#include "corvel-record/value.hpp"
#include "host-resources/cmd/run.hpp"

namespace corvel_facts {

using corvel::record::Value;
using host_resources::cmd::Runner;

/// The facts of the machine this program runs on. Refused where the host gate does not open.
Result<Facts> gather();
Result<Facts> gather(const Runner& runner);

/// A tool's standard output, after it exited with status 0; both streams are decoded with
/// replacement characters and not trimmed.
Result<std::string> run(const Runner& runner, std::string_view program,
                        const std::vector<std::string>& args);

/// The zones that the zone tool listed, or why they could not be listed.
struct ObservedZones {
  struct Listed {
    std::vector<ZoneFact> zones;
  };
  struct Unobservable {
    std::string reason;
  };
  std::variant<Listed, Unobservable> state;
};

/// The snapshot from input already gathered: the system information, the links, aggregations and
/// disks, the system pool's vdevs and the zones.
Facts merge(const Value& sysinfo, const std::vector<DladmLink>& links,
            const std::vector<DladmAggr>& aggrs, const std::vector<DiskRow>& disks,
            const std::vector<Vdev>& system_vdevs, const std::vector<ZoneFact>& zones);
Facts merge_observed(const Value& sysinfo, const std::vector<DladmLink>& links,
                     const std::vector<DladmAggr>& aggrs, const std::vector<DiskRow>& disks,
                     const std::vector<Vdev>& system_vdevs, const ObservedZones& zones);

/// Reads the zone listing. A listing that failed stands, unless the machine runs from the
/// installer media, where the zones are only unobservable (the services are asked with `runner`).
Result<ObservedZones> observe_zones(const Runner& runner, const Result<std::string>& listing,
                                    const Value& sysinfo);

/// The snapshot as a generic value, whose objects list their keys sorted, as every written
/// snapshot does.
Value snapshot_document(const Facts& facts);

}  // namespace corvel_facts
