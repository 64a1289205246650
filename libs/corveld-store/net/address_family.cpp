/*
 * Ties the members of AddressFamily to the texts "v4" and "v6" and describes the enum for
 * floating-IP requests.
 */
#include "corveld-store/net/address_family.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(AddressFamily,
            doc("The address family with which a floating-IP request asks the server to allocate "
                "from the pool of one family or the other."),
            MEMBER(V4, "v4"), MEMBER(V6, "v6"));

}  // namespace corvel::store
