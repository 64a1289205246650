/*
 * Describes an observed dataset as a record and ties each dataset kind to its text form.
 */
#include "corveld-metering/dataset.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(MeteringDatasetKind, doc("Dataset type as reported by ZFS."),
            MEMBER(Filesystem, "filesystem"), MEMBER(Volume, "volume"),
            MEMBER(Snapshot, "snapshot")
                .doc("Reserved: snapshots are not collected, because a snapshot created or "
                     "destroyed changes the dataset list, which is part of the equality of a "
                     "run's configuration, so snapshot churn would fragment runs as well as "
                     "enlarge them."),
            MEMBER(Unknown, "unknown").catch_all());

// `volsize_bytes` and `quota_bytes` are the sizes that `billed_disk` sums; used and referenced
// bytes do not enter the billed size.
CORVEL_RECORD(MeteringDataset, FIELD(name), FIELD(path), FIELD(kind), FIELD(volsize_bytes),
              FIELD(used_bytes), FIELD(referenced_bytes), FIELD(quota_bytes));

}  // namespace corvel::metering
