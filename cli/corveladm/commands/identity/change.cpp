/*
 * Holds the output and option helpers that the identity commands share when they change something.
 */
#include "corveladm/commands/identity/change.hpp"

namespace corveladm::commands::sso {
namespace {

using identity::GrantTypeView;

Result<GrantTypeView> parse_grant(std::string_view name) {
  // A name with no match becomes Unknown instead of an error; add_grants lists the four names its
  // options accept.
  return record::from_wire_name<GrantTypeView>(name).value_or(GrantTypeView::Unknown);
}

}  // namespace

Result<> print_changed(const OutputArgs& output, const Fields& fields) {
  if (TRY(output.is_table())) print_raw(TRY(render_show(fields, output)));
  return {};
}

args::Arg add_grants(Args& a, std::vector<GrantTypeView>& grants, std::string_view form,
                     std::string_view help) {
  return a.add(grants, form, help, parse_grant)
      .one_of({"authorization_code", "refresh_token", "device_code", "client_credentials"});
}

}  // namespace corveladm::commands::sso
