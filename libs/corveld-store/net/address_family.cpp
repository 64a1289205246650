#include "corveld-store/net/address_family.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(AddressFamily, doc("An IP address family."), MEMBER(V4, "v4"), MEMBER(V6, "v6"));

}  // namespace corvel::store
