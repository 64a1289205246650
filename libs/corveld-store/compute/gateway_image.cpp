#include "corveld-store/compute/gateway_image.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(
    GatewayImageState, doc("The seed state of the gateway image on one host."),
    MEMBER(Present, "present").doc("The host holds the image. A relay placed here starts at once."),
    MEMBER(Missing, "missing")
        .doc("The host does not hold the image. A relay placed here first waits on a "
             "download."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A state this build does not know, from a newer server."));

}  // namespace corvel::store
