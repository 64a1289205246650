/*
 * Removes secret entries from reported JSON, key and value together. One function looks at two
 * fixed places of a sysinfo document; the other searches a status document to any depth.
 */
#include "corveld-store/base/scrub.hpp"

namespace corvel::store {

namespace {

bool is_host_secret(const record::Member& member) {
  return member.key == "root_shadow" || member.key == "rabbitmq";
}

bool is_password(const record::Member& member) {
  return member.key.ends_with("_pw");
}

}  // namespace

record::Value scrub_sysinfo_secrets(record::Value sysinfo) {
  if (auto* top = sysinfo.as_object()) {
    top->erase_if(is_host_secret);
    // Looked up after the erase above, so that `boot` points into the object as it now stands.
    if (auto* boot = top->find("Boot Parameters"); boot && boot->as_object())
      boot->as_object()->erase_if(is_host_secret);
  }
  return sysinfo;
}

void scrub_status_secrets(record::Value& status) {
  if (auto* elements = status.as_array()) {
    for (auto& element : *elements) scrub_status_secrets(element);
  } else if (auto* members = status.as_object()) {
    // Erases before the walk below, which then goes through what is left, internal_metadata
    // included, and finds such objects nested inside it. A "_pw" key elsewhere is kept.
    if (auto* metadata = members->find("internal_metadata"); metadata && metadata->as_object())
      metadata->as_object()->erase_if(is_password);
    for (auto& [key, value] : *members) scrub_status_secrets(value);
  }
}

}  // namespace corvel::store
