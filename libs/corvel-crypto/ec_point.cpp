/*
 * Decodes the octets as a point of the chosen curve and reports why they are refused. Failing to
 * create the group or point ends the process instead.
 */
#include "corvel-crypto/ec_point.hpp"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {

Result<> check_ec_point(NistCurve curve, std::string_view octets) {
  const int nid = curve == NistCurve::P256   ? NID_X9_62_prime256v1
                  : curve == NistCurve::P384 ? NID_secp384r1
                                             : NID_secp521r1;
  Owned<EC_GROUP, EC_GROUP_free> group(EC_GROUP_new_by_curve_name(nid));
  require(group != nullptr);
  Owned<EC_POINT, EC_POINT_free> point(EC_POINT_new(group.get()));
  require(point != nullptr);
  if (EC_POINT_oct2point(group.get(), point.get(), bytes_of(octets), octets.size(), nullptr) != 1)
    return fail("invalid curve point: {}", take_openssl_error());
  // Infinity has a valid encoding of its own, a single zero byte, so decoding alone would accept
  // it.
  if (EC_POINT_is_at_infinity(group.get(), point.get()) == 1)
    return fail("the curve point is at infinity");
  return {};
}

}  // namespace corvel::crypto
