// The table and show layouts of images.
#pragma once

#include "corvel-admin-client/types/images.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::Image> IMAGE;

Fields image_show(const admin::Image& image);

}  // namespace corveladm::views
