// Pieces of the FreeBSD VM daemon that the rest of the FreeBSD backend shares.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/error.hpp"

namespace corvel::quarn::freebsd {

/// The name bhyve and the jail know a VM by: its UUID without hyphens.
std::string vm_name(std::string_view uuid);

/// The zone configuration error that carries `message`.
Error invalid(std::string_view message);

}  // namespace corvel::quarn::freebsd
