// A folder of built images and agent tarballs, read in place of a channel's maps of them: by setup,
// the component update and channel import, where there is no channel to fetch.
//
// Nothing is downloaded, hashed or verified; of the content files and tarballs only the size is
// read. Every location is the `file` URL of a canonical path. Stamps order byte by byte.
#pragma once

#include <map>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// The agents that a folder is searched for, as NAME-VERSION.tar.gz.
inline constexpr std::string_view LOCAL_AGENTS[] = {"corvelagent", "vivevozavo", "sandbox-runtime"};

/// Each manifest (*.json, *.imgmanifest) with its content beside it (*.zfs.gz). Of two manifests of
/// one image the greater stamp wins, with a line that says so.
Result<std::map<std::string, channel::ImageEntry>> load_local_images(const Path& dir);

Result<std::map<std::string, channel::AgentEntry>> load_local_agents(const Path& dir);

}  // namespace corveladm::release
