/*
 * Joins the metering commands, which are defined in their own sources, into one constant tree. The
 * table for "storage" has to stand before COMMANDS, whose last entry refers to it.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/metering/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command STORAGE_COMMANDS[] = {mount(metering::STORAGE_USAGE)};

constexpr Command COMMANDS[] = {
    mount(metering::BILLING),
    mount(metering::COVERAGE),
    mount(metering::GAPS),
    mount(metering::EVIDENCE_FILE),
    mount(metering::TRACE),
    mount(metering::USAGE),
    mount(metering::REVIEW),
    group("storage", "Inspect conservatively estimated logical object-storage usage",
          STORAGE_COMMANDS),
};

}  // namespace

constinit const Command METERING =
    group("metering", "Inspect compute-metering evidence and observed usage", COMMANDS);

}  // namespace corveladm::commands
