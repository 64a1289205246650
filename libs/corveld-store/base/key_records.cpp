/*
 * Describes the control plane's key material to the record layer and marks which fields are
 * secret. That mark is set per field, so a new member that holds key material needs its own.
 */
#include "corveld-store/base/key_records.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// There is no catch-all here, so an unfamiliar name has no value to fall back on. The key named
// here signs the tag in ManagedIdentity; putting another key in its place would make the tags
// already stamped into instances stop matching.
CORVEL_ENUM(SystemKey, expected_as("enum SystemKey"),
            doc("The name of a per-deployment secret kept in the store as raw bytes."),
            MEMBER(IdentityHmac, "IdentityHmac")
                .doc("The key of the HMAC-SHA256 signature over an instance's identity triple."));

CORVEL_RECORD(AcmeAccountRecord,
              doc("The ACME account credentials for one directory URL. There is one account per "
                  "directory, so staging and production directories get distinct accounts; the "
                  "credentials are the ACME client's serialized set, which the store treats as "
                  "opaque."),
              FIELD(directory_url).doc("The ACME directory this account is registered with."),
              FIELD(contact).doc("Contact URL the account was created with (`mailto:...`)."),
              FIELD(credentials_json)
                  .secret()
                  .doc("Opaque serialized account credentials (includes the account private key — "
                       "never expose through the API surface)."),
              FIELD(created_at));

// The two halves belong together and have to be replaced together: a signature made with a new
// secret key does not verify against the old public key.
CORVEL_RECORD(ChannelSigningKeyRecord,
              doc("The data center's channel-signing key pair. Its secret half is held within the "
                  "trust boundary of the FoundationDB cluster and the admin network."),
              FIELD(public_key).doc("minisign public key box (the two-line `.pub` file contents)."),
              FIELD(secret_key)
                  .secret()
                  .doc("minisign secret key box, unencrypted — never expose through the API "
                       "surface."),
              FIELD(created_at));

}  // namespace corvel::store
