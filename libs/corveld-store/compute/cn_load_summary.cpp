/*
 * Describes the load rollup to the record layer, field by field, together with the documentation
 * that readers of the row rely on.
 */
#include "corveld-store/compute/cn_load_summary.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The figures mean little without `stale` and `last_refreshed_at`: a CPU value of 0 may be an idle
// node or a window without samples. The two age rules add up, so with `staleness_ticks` 3 and
// `interval_secs` 60 a row 200 seconds old counts as stale even though its own flag still says
// false. The two disk maps are marked as defaulted, while the CPU, memory and NIC figures are not.
CORVEL_RECORD(
    CnLoadSummary, exact_f32,
    doc("The load rollup of one compute node. The materializer writes the row on every tick that "
        "produces fresh data, without condition (scorers that use only capacity do not care; "
        "load scorers gate on `stale`); it does not try to write only when something changed, "
        "since the row is small and the store's FoundationDB back end handles a write that "
        "changes nothing cheaply under its multi-version concurrency control."),
    FIELD(server_uuid), FIELD(cpu_p50_5m), FIELD(cpu_p95_5m), FIELD(cpu_max_5m), FIELD(cpu_p50_1d),
    FIELD(cpu_p95_1d), FIELD(cpu_max_1d), FIELD(ram_used_p95_5m), FIELD(ram_used_p95_1d),
    FIELD(disk_used_bytes_p95_5m).defaulted(), FIELD(disk_used_bytes_p95_1d).defaulted(),
    FIELD(nic_tx_bps_p95_5m), FIELD(nic_tx_bps_p95_1d), FIELD(nic_rx_bps_p95_5m),
    FIELD(nic_rx_bps_p95_1d), FIELD(samples_5m), FIELD(samples_1d), FIELD(last_refreshed_at),
    FIELD(stale).doc(
        "Set by the materializer when the CPU and memory sample count of a window is below the "
        "minimum for that window, or when the ClickHouse query of that pass failed. The row is "
        "still written, with `stale` true, so that a reader can tell missing data from data that "
        "says zero for the CPU and memory feeds; the disk and NIC feeds carry no sample counts "
        "of their own, so a zero there is ambiguous. Age is also enforced on the read side: the "
        "placement engine treats a row older than `staleness_ticks` × `interval_secs` seconds as "
        "stale as well, so that a materializer that has stopped cannot leave frozen rows that "
        "score as fresh."));

}  // namespace corvel::store
