/*
 * Builds the one-line label of an object from its id and first name.
 */
#include "corvel-client-core/named.hpp"

namespace corvel::client {

std::string short_id(const Uuid& id) {
  return id.to_string().substr(0, 8);
}

std::string label(const Uuid& id, const Names& names) {
  return names.empty() ? short_id(id) : short_id(id) + " " + names.front();
}

}  // namespace corvel::client
