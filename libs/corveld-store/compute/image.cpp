#include "corveld-store/compute/image.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(ImageScope::Silo, FIELD(silo_id));
CORVEL_RECORD(ImageScope::Tenant, FIELD(tenant_id));
CORVEL_RECORD(ImageScope::Project, FIELD(project_id));
CORVEL_RECORD(ImageScope::User, FIELD(user_id));
CORVEL_UNION(ImageScope, internal("kind"),
             doc("The owner of an image, which decides who can see and use it: everyone "
                 "(`public`), operator infrastructure only (`system`), the members of every "
                 "tenant under a silo, the members of one tenant, the members of a project's "
                 "tenant with access to the project, or one user."),
             ALTERNATIVE(Public, "public"), ALTERNATIVE(System, "system"),
             ALTERNATIVE(Silo, "silo"), ALTERNATIVE(Tenant, "tenant"),
             ALTERNATIVE(Project, "project"), ALTERNATIVE(User, "user"));

CORVEL_RECORD(ImageGrant::Silo, FIELD(silo_id));
CORVEL_RECORD(ImageGrant::Tenant, FIELD(tenant_id));
CORVEL_UNION(ImageGrant, internal("kind"),
             doc("A visibility grant that widens who sees an image beyond its owner scope, to "
                 "every tenant under a silo or to one tenant, without changing its owner or id. "
                 "It has the wire shape of the owner scope of the same kind."),
             ALTERNATIVE(Silo, "silo"), ALTERNATIVE(Tenant, "tenant"));

CORVEL_RECORD(
    ImageCompatibility,
    doc("The host constraints of an image, which the agent on each compute node enforces when "
        "it provisions an instance from it. A superset of an image bundle's compatibility "
        "block."),
    FIELD(brand).doc("The host zone brand the image is built for, such as `morlek-minimal` or "
                     "`lx`; compared with the brand an instance asks for."),
    FIELD(arch).doc("The CPU architecture, such as `x86_64`."),
    FIELD(min_vesprix_platform)
        .defaulted()
        .doc("The lowest platform build stamp (`YYYYMMDDTHHMMSSZ`) the image runs on; the "
             "host's stamp must compare greater than or equal to it as text. Null: any "
             "platform."),
    FIELD(cloudinit_datasource)
        .defaulted()
        .doc("The cloud-init datasource the image supports, from the image manifest's "
             "`org.vesprix:cloudinit_datasource` tag. Only `nocloud` turns seed generation on; "
             "null and `unknown` leave it off."));

CORVEL_RECORD(
    Image,
    doc("An entry of the image catalogue: the metadata of a zone or VM image. The content lives "
        "in file storage or the cluster's object storage; the record names who owns and sees "
        "the image, the content's digest and size, where nodes fetch it, the host it needs and "
        "the parties it is shared with."),
    FIELD(id), FIELD(scope).doc("The owner scope, which decides the image's base audience."),
    FIELD(name), FIELD(description),
    FIELD(os).doc("OS family, free text such as `linux`, `windows` or `vesprix`."),
    FIELD(version).doc("OS version or distribution tag, free text such as `ubuntu-22.04`."),
    FIELD(size_bytes).doc("Total content size in bytes."),
    FIELD(sha256).doc("SHA-256 of the content, 64 lower-case hexadecimal digits."),
    FIELD(source_url)
        .doc("Where nodes fetch the content. Null: the content was registered out of band, "
             "for instance already in file storage at a path that follows from the id."),
    FIELD(compatibility)
        .defaulted()
        .doc("Host constraints; filled when the image was registered from an image bundle."),
    FIELD(public_).defaulted().doc(
        "Global visibility: true exactly when the owner scope is `public`. Making an image "
        "global is an owner change."),
    FIELD(grants).defaulted().doc(
        "Visibility grants beyond the owner scope, in the order they were added. Only images "
        "owned by a silo or a tenant have any."),
    FIELD(created_at));

CORVEL_RECORD(
    NewImage,
    doc("The registration of an image. The owner scope comes from the operation that receives "
        "it, never from the body; the store assigns `created_at` and, unless pinned, `id`."),
    FIELD(name), FIELD(description).defaulted(), FIELD(os), FIELD(version), FIELD(size_bytes),
    FIELD(sha256), FIELD(source_url).defaulted(),
    FIELD(id).defaulted().doc(
        "Pins the new image's id. Usually null: the store derives the id from the content "
        "digest, so the same content gets the same id on every host and in every replay."),
    FIELD(compatibility)
        .defaulted()
        .doc("Filled by the image-bundle ingest; null when the fields were given by hand."));

namespace {

const Uuid IMAGE_NAMESPACE = Uuid::parse("b5b50a2c-f06c-4909-9452-11e2efd7cd67").value();

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

Uuid derive_image_id_v2(std::string_view sha256) {
  return crypto::uuid_v5(IMAGE_NAMESPACE, lower_ascii(sha256));
}

Uuid derive_image_id(const ImageScope& scope, std::string_view sha256) {
  const Uuid owner = scope.match([](const ImageScope::Silo& s) { return s.silo_id; },
                                 [](const ImageScope::Tenant& s) { return s.tenant_id; },
                                 [](const ImageScope::Project& s) { return s.project_id; },
                                 [](const ImageScope::User& s) { return s.user_id; },
                                 [](const auto&) { return Uuid{}; });
  std::string name(record::tag_of(scope));
  name += ':';
  name.append(owner.bytes.begin(), owner.bytes.end());
  name += ':';
  name += lower_ascii(sha256);
  return crypto::uuid_v5(IMAGE_NAMESPACE, name);
}

Result<std::pair<Uuid, std::string>> parse_image_pin(std::string_view pin) {
  const auto at = pin.find('@');
  if (at == std::string_view::npos) {
    return fail(
        "expected <uuid>@<stamp>, got {}: the stamp names the channel revision the image was "
        "published under",
        quote(pin));
  }
  auto id = Uuid::parse(pin.substr(0, at));
  if (!id) return fail("bad image uuid in {}: {}", quote(pin), id.error().message());
  auto stamp = pin.substr(at + 1);
  if (stamp.empty()) return fail("empty stamp in {}", quote(pin));
  return std::pair{*id, std::string(stamp)};
}

}  // namespace corvel::store
