// An entry of the image catalogue: who owns and sees a zone or VM image, its content's digest and
// size, where nodes fetch it and what host it needs. The content itself is not part of the record,
// and registration trusts the caller that the digest matches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/dns_provider.hpp"

namespace corvel::store {

/// The owner of an image, which decides its base audience.
struct ImageScope {
  struct Public {};
  struct System {};
  struct Silo {
    Uuid silo_id;
    CORVEL_DESCRIBED;
  };
  struct Tenant {
    Uuid tenant_id;
    CORVEL_DESCRIBED;
  };
  struct Project {
    Uuid project_id;
    CORVEL_DESCRIBED;
  };
  struct User {
    Uuid user_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ImageScope, Public, System, Silo, Tenant, Project, User);
};

/// A grant that widens an image's audience beyond its owner; it reads like the owner of that kind.
struct ImageGrant {
  struct Silo {
    Uuid silo_id;
    CORVEL_DESCRIBED;
  };
  struct Tenant {
    Uuid tenant_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ImageGrant, Silo, Tenant);
};

/// The host an image needs; the node agent enforces it when it provisions from the image.
struct ImageCompatibility {
  std::string brand;
  std::string arch;
  /// A platform build stamp; the host's must compare greater or equal as text.
  std::optional<std::string> min_vesprix_platform;
  std::optional<CloudinitDatasource> cloudinit_datasource;
  CORVEL_DESCRIBED;
};

struct Image {
  Uuid id;
  ImageScope scope = ImageScope::Public{};
  std::string name;
  std::string description;
  std::string os;
  std::string version;
  uint64_t size_bytes = 0;
  std::string sha256;
  std::optional<std::string> source_url;
  std::optional<ImageCompatibility> compatibility;
  /// True exactly when `scope` is public; the store keeps the two together.
  bool public_ = false;
  std::vector<ImageGrant> grants;
  Time created_at;
  CORVEL_DESCRIBED;
};

/// The registration of an image. The owner comes from the operation, never from the body.
struct NewImage {
  std::string name;
  std::optional<std::string> description;
  std::string os;
  std::string version;
  uint64_t size_bytes = 0;
  std::string sha256;
  std::optional<std::string> source_url;
  std::optional<Uuid> id;
  std::optional<ImageCompatibility> compatibility;
  CORVEL_DESCRIBED;
};

/// The id of an image's content, whoever owns it: the same bytes get the same id on every host.
/// The digest's letters count in either case.
Uuid derive_image_id_v2(std::string_view sha256);

/// An id of one owner's copy of the content.
Uuid derive_image_id(const ImageScope& scope, std::string_view sha256);

/// Reads "<uuid>@<stamp>", the pin of one image as published under one channel revision.
Result<std::pair<Uuid, std::string>> parse_image_pin(std::string_view pin);

}  // namespace corvel::store
