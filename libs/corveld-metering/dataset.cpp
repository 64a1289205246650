#include "corveld-metering/dataset.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(MeteringDatasetKind, MEMBER(Filesystem, "filesystem"), MEMBER(Volume, "volume"),
            MEMBER(Snapshot, "snapshot"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(MeteringDataset, FIELD(name), FIELD(path), FIELD(kind), FIELD(volsize_bytes),
              FIELD(used_bytes), FIELD(referenced_bytes), FIELD(quota_bytes));

}  // namespace corvel::metering
