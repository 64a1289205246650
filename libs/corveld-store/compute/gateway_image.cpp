#include "corveld-store/compute/gateway_image.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(
    GatewayImageState,
    MEMBER(Present, "present")
        .doc("The host holds the image; a relay placed there starts at once."),
    MEMBER(Missing, "missing")
        .doc("The host does not hold the image; a relay placed there first waits for a download."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A state this build does not know, sent by a newer server."));

}  // namespace corvel::store
