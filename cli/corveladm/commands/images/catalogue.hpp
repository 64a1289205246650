// What the image commands share: the options of a registration, the scope words of a listing, the
// two ways of printing images, and the delete and owner change that several subtrees offer.
#pragma once

#include "corvel-admin-client/images.hpp"
#include "corveladm/commands/command.hpp"

namespace corveladm::commands {

inline constexpr std::string_view IMAGE_HELP = "Image name, name@version, uuid, or uuid prefix";

/// The record of a registration, but for its scope. Only the silo's subtree explains its options.
struct ImageFields {
  admin::NewScopedImage image;

  void declare(Args& a) { declare_image_fields(a, image, false); }
  static void declare_image_fields(Args& a, admin::NewScopedImage& image, bool explained);
};

struct ExplainedImageFields : ImageFields {
  void declare(Args& a) { declare_image_fields(a, image, true); }
};

/// "public", "silo", "tenant", "project" or "user", each also capitalised.
Result<admin::ImageScopeSelector> parse_image_scope(std::string_view text);

/// Whatever the scope: `render_list` over the image view.
Result<> print_images(const std::vector<admin::Image>& images, const OutputArgs& output);

/// As JSON or YAML when asked to, and otherwise as the detail lines of one image.
Result<> print_image_details(const admin::Image& image, const OutputArgs& output);

/// Refuses the output flags with which a registration could not be shown, before it is made.
Result<> check_image_fields(const OutputArgs& output);

/// How a registration names what it made: "Registered tenant image <id> in tenant <id>".
struct Registered {
  std::string_view noun;     ///< "tenant image"
  std::string where;         ///< " in tenant <id>", or nothing
  std::string_view failure;  ///< The context of a failed create: "create tenant image".
};

/// Creates the image in `scope`, and shows it. The output flags must have been checked.
Result<> register_image(Context& ctx, const Client& client, admin::NewScopedImage image,
                        admin::ImageScope scope, const Registered& registered);

/// Every page of one listing of the catalogue; a failed page reads `failure`.
Result<std::vector<admin::Image>> all_images(admin::ops::ImageList listing, std::string_view label,
                                             std::string_view failure);

/// Confirms and deletes one image by its id, under the one run label of every image delete.
Result<> delete_image(Context& ctx, const Client& client, Uuid image, const MutatingArgs& mutating);

/// The owner that a build gives an image: exactly one of the three.
Result<admin::ImageOwnerTarget> owner_target_from_flags(bool global, std::optional<Uuid> silo,
                                                        std::optional<Uuid> tenant);

}  // namespace corveladm::commands
