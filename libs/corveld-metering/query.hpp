// The words of a metering query and the statuses that qualify its answers. Each enumeration
// travels as its snake_case wire value, in a query string as in a body, and reads a value it does
// not know as its last one.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::metering {

enum class MeteringUsageScope { Dc, Silo, Tenant, Project, Instance, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringUsageScope);

/// Storage usage is not attributed below the tenant.
enum class StorageMeteringUsageScope { Dc, Silo, Tenant, Unknown };
CORVEL_DESCRIBED_ENUM(StorageMeteringUsageScope);

enum class MeteringGroupBy { None, Hour, Day, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringGroupBy);

enum class MeteringStateFilter { Running, Stopped, Other, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringStateFilter);

enum class MeteringEvidenceStatus { Complete, Incomplete, Missing, Conflict, NotEnabled, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringEvidenceStatus);

/// `Unknown` is also the answer for a CN that delivered no file.
enum class MeteringDeliveryStatus { OnTime, Late, Pending, Rejected, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringDeliveryStatus);

}  // namespace corvel::metering
