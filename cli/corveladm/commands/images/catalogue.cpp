/*
 * Carries out the steps that several image commands have in common, from declaring registration
 * options to creating, listing, printing and deleting. The commands resolve names to ids and
 * choose the scope; the functions here send the request and show the outcome. Printing goes
 * through the shared image views, so that a list or a detail looks the same whichever command
 * asked for it. A registration expects check_image_fields to have passed first, because by the
 * time its output is shown the image exists.
 */
#include "corveladm/commands/images/catalogue.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/page_guard.hpp"
#include "corveladm/views/images.hpp"

namespace corveladm::commands {

using admin::Image;
using admin::ImageOwnerTarget;
using admin::ImageScopeSelector;

void ImageFields::declare_image_fields(Args& a, admin::NewScopedImage& image, bool explained) {
  // With `explained` false the three long help texts become empty, while the options themselves
  // stay the same in both forms.
  const auto help = [&](std::string_view text) { return explained ? text : ""; };
  a.add(image.name, "--name <NAME>");
  a.add(image.description, "--description <DESCRIPTION>").defaults_to("");
  a.add(image.os, "--os <OS>");
  a.add(image.version, "--version <VERSION>");
  a.add(image.size_bytes, "--size-bytes <SIZE_BYTES>");
  a.add(image.sha256, "--sha256 <SHA256>",
        help("SHA-256 of the image content; must be 64 lowercase hex chars"));
  a.add(image.source_url, "--source-url <SOURCE_URL>",
        help("Optional URL where the image content lives"));
  a.add(image.id, "--id <ID>",
        help("Optionally pin the image UUID instead of letting the server generate one. Used "
             "when corveld's image id needs to equal the corresponding `pelvo` UUID on every CN "
             "(so the per-CN agent passes it straight to quarn)"));
}

Result<ImageScopeSelector> parse_image_scope(std::string_view text) {
  struct Word {
    std::string_view lower, capitalised;
    ImageScopeSelector selector;
  };
  constexpr Word WORDS[] = {
      {"public", "Public", ImageScopeSelector::Public},
      {"silo", "Silo", ImageScopeSelector::Silo},
      {"tenant", "Tenant", ImageScopeSelector::Tenant},
      {"project", "Project", ImageScopeSelector::Project},
      {"user", "User", ImageScopeSelector::User},
  };
  // The match is exact, so "silo" and "Silo" are accepted but "SILO" is refused.
  for (const auto& word : WORDS) {
    if (text == word.lower || text == word.capitalised) return word.selector;
  }
  return fail("unknown scope {}; expected one of: public, silo, tenant, project, user",
              quote(text));
}

Result<> print_images(const std::vector<Image>& images, const OutputArgs& output) {
  return render_list(views::IMAGE, images, output);
}

Result<> print_image_details(const Image& image, const OutputArgs& output) {
  return show(output, image, views::image_show(image));
}

Result<> check_image_fields(const OutputArgs& output) {
  // An owned image has every row that any image has.
  return check_fields(output, views::image_show({.scope = admin::ImageScope::Silo{}}));
}

Result<> register_image(Context& ctx, const Client& client, admin::NewScopedImage image,
                        admin::ImageScope scope, const Registered& registered) {
  // Replaces whatever scope the record came with, as the options do not set one.
  image.scope = std::move(scope);
  auto created = TRY(client.image_create().body(image).send().context("{}", registered.failure));
  // True means that the record has gone out in the format asked for, so the sentence and the
  // detail rows below must not be mixed into it.
  if (TRY(emit(ctx.output, created))) return {};

  println("Registered {} {}{}", registered.noun, created.id, registered.where);
  return show_result(ctx.output, created, views::image_show(created));
}

Result<std::vector<Image>> all_images(admin::ops::ImageList listing, std::string_view label,
                                      std::string_view failure) {
  return listing.limit(PAGE_SIZE).all_items(guarded(label, std::string(failure)));
}

Result<> delete_image(Context& ctx, const Client& client, Uuid image,
                      const MutatingArgs& mutating) {
  const Change change{
      .step = "delete image",
      .summary = fmt::format("delete image {}", image),
      .command = "image delete",
  };
  // The request sits in the callback, so it is confirm_and_run that decides whether it is sent.
  return ctx.confirm_and_run(mutating, change, [&]() -> Result<> {
    TRY(client.image_delete().image(image).send().context("delete image"));
    return {};
  });
}

Result<ImageOwnerTarget> owner_target_from_flags(bool global, std::optional<Uuid> silo,
                                                 std::optional<Uuid> tenant) {
  // Each flag adds 0 or 1, so --global with --silo gives 2 and no flag gives 0, and both are
  // refused.
  if (global + silo.has_value() + tenant.has_value() != 1) {
    return fail("exactly one of --global, --silo <silo>, --tenant <tenant> is required");
  }
  if (silo) return ImageOwnerTarget::Silo{*silo};
  if (tenant) return ImageOwnerTarget::Tenant{*tenant};
  // The count is one and neither id is set, so it must have been --global.
  return ImageOwnerTarget::Global{};
}

}  // namespace corveladm::commands
