/*
 * Lays down what the installer needs to carry on after the storage reboot: its programs, optional
 * images, a start script, an SMF manifest and the saved state. copy_resume_program and
 * copy_resume_state are separate calls and must be given the same installer directory. The
 * generated script uses fixed paths below /opt/corvel-setup, so that directory has to appear there
 * after the restart. Both stop at the first error and leave what was already copied in place.
 */
#include "corvel-setupd/service/storage/resume_files.hpp"

#include <filesystem>
#include <system_error>

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-setupd/service/storage/root_password.hpp"

namespace corvel::setupd::storage {
namespace {

namespace fs = std::filesystem;

// With duration "child" SMF treats the start method's own process as the service, which fits a
// script that ends in exec. The start timeout of 0 means no limit, since the method lasts as long
// as the installer runs.
constexpr std::string_view MANIFEST = R"(<?xml version="1.0"?>
<!DOCTYPE service_bundle SYSTEM "/usr/share/lib/xml/dtd/service_bundle.dtd.1">
<service_bundle type="manifest" name="corvel-setupd">
  <service name="site/corvel-setupd" type="service" version="1">
    <create_default_instance enabled="true"/>
    <single_instance/>
    <dependency name="multi-user" grouping="require_all" restart_on="none" type="service">
      <service_fmri value="svc:/milestone/multi-user:default"/>
    </dependency>
    <exec_method type="method" name="start" exec="/opt/corvel-setup/bin/resume.sh" timeout_seconds="0"/>
    <exec_method type="method" name="stop" exec=":kill" timeout_seconds="30"/>
    <property_group name="startd" type="framework">
      <propval name="duration" type="astring" value="child"/>
    </property_group>
    <template>
      <common_name><loctext xml:lang="C">Corvel Cloud installer (resumed after storage)</loctext></common_name>
    </template>
  </service>
</service_bundle>
)";

constexpr std::string_view DHCP_ADDRESSES =
    "advertise=()\n"
    "for addr in $(/usr/sbin/ipadm show-addr -p -o type,addr | awk -F: '$1 == \"dhcp\" { "
    "split($2, a, \"/\"); print a[1] }'); do\n"
    "\tadvertise+=(--advertise \"$addr\")\n"
    "done\n";

/// One shell word: bare when it holds only characters that no shell reads specially.
std::string shell_word(std::string_view text) {
  const auto plain = [](char c) {
    return is_alnum(c) || std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
  };
  if (!text.empty() && all_bytes(text, plain)) return std::string(text);
  // Inside single quotes only the quote itself is special, so each one closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '' and so
  // remains an argument.
  return fmt::format("'{}'", replace_all(text, "'", R"('\'')"));
}

Error os_error(const std::error_code& code) {
  return Error::of(OsError{code.value()});
}

Result<> create(const Path& directory) {
  return make_directories(directory).context("create {}", directory.string());
}

Result<> copy_over(const Path& from, const Path& to) {
  std::error_code code;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, code);
  if (code) return os_error(code).context(fmt::format("copy {} to {}", from.string(), to.string()));
  return {};
}

Result<> write_new(const Path& path, std::string_view text, std::string_view what) {
  // The inner function lets a failed open and a failed write carry the same context. The file's
  // mode is still subject to the umask, so callers that need an exact one set it afterwards.
  return [&]() -> Result<> {
    auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return write_all(file.get(), text);
  }()
                      .context(std::string(what));
}

/// Copies the entries of `directory` that `wanted` accepts; `read_what` names the listing.
template <class Wanted>
Result<> copy_entries(const Path& directory, const Path& target, std::string read_what,
                      Wanted wanted) {
  std::error_code code;
  fs::directory_iterator entries(directory, code);
  if (code) return os_error(code).context(std::move(read_what));
  // Goes through the top level only and does not descend into subdirectories.
  for (; entries != fs::directory_iterator(); entries.increment(code)) {
    if (code) return os_error(code);
    if (!TRY(wanted(*entries))) continue;
    TRY(copy_over(entries->path(), target / entries->path().filename()));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without
  // reaching the check inside it. Without this test a listing cut short would pass as complete.
  if (code) return os_error(code);
  return {};
}

}  // namespace

std::string resume_script(const ResumeInputs& inputs) {
  std::string script =
      "#!/usr/bin/bash\n"
      "# Resume the Corvel Cloud installer after the storage reboot.\n";
  // A planned address is known now and written in as a constant; otherwise the script finds the
  // addresses itself. Both branches set the array that the last line expands.
  if (inputs.admin_address) {
    script += fmt::format("advertise=(--advertise {})\n", shell_word(*inputs.admin_address));
  } else {
    script += DHCP_ADDRESSES;
  }
  // The service is enabled and would start again at each boot, so once the state directory holds
  // the `complete` file the script disables the service and exits before reaching exec.
  script +=
      "if [[ -f /opt/corvel-setup/state/complete ]]; then\n"
      "\t# Installed; nothing left to resume.\n"
      "\t/usr/sbin/svcadm disable site/corvel-setupd\n"
      "\texit 0\n"
      "fi\n"
      "exec /opt/corvel-setup/bin/corvel-setupd --resume \\\n"
      "    --state-dir /opt/corvel-setup/state \\\n"
      "    --corveladm /opt/corvel-setup/bin/corveladm \\\n"
      "    --banner-to /dev/console \\\n";
  // Local images take precedence over a channel, and with neither the option is left out. The path
  // is the place that copy_resume_program copies the images to, not the directory they came from.
  if (inputs.image_dir) {
    script += "    --image-dir /opt/corvel-setup/images \\\n";
  } else if (inputs.channel) {
    // Option and value are quoted as one word, so a channel "a b" gives '--channel=a b'.
    script += fmt::format("    {} \\\n", shell_word("--channel=" + *inputs.channel));
  }
  // The quoted expansion passes each element as one argument, and none for an empty array. This
  // line ends the command, so it has no trailing backslash.
  script += "    \"${advertise[@]}\"\n";
  return script;
}

std::string_view resume_manifest() {
  return MANIFEST;
}

Result<> copy_resume_program(const ResumeInputs& inputs, const Path& installer_dir,
                             const Path& mount_point) {
  const Path bin = installer_dir / "bin";
  const Path smf = mount_point / "custom/smf";
  // The directories must exist before the copies below, which do not create them.
  TRY(create(bin));
  TRY(create(smf));
  TRY(copy_over(inputs.executable, bin / "corvel-setupd"));
  TRY(set_mode(bin / "corvel-setupd", 0755));
  TRY(copy_over(inputs.corveladm, bin / "corveladm"));
  TRY(set_mode(bin / "corveladm", 0755));
  if (inputs.image_dir) {
    const Path images = installer_dir / "images";
    TRY(create(images));
    TRY(copy_entries(*inputs.image_dir, images, fmt::format("read {}", inputs.image_dir->string()),
                     [](const fs::directory_entry& entry) -> Result<bool> {
                       std::error_code code;
                       // is_regular_file follows links, so the second test is what leaves out a
                       // link to a regular file. Subdirectories are skipped as well, which
                       // copy_file would reject.
                       const bool regular = entry.is_regular_file(code) && !entry.is_symlink(code);
                       if (code) return os_error(code);
                       return regular;
                     }));
  }
  TRY(write_new(bin / "resume.sh", resume_script(inputs), "write resume.sh"));
  TRY(set_mode(bin / "resume.sh", 0755));
  // Comes last, so a failure in an earlier step does not leave a newly written manifest for a
  // program or script that is not there.
  TRY(write_new(smf / "corvel-setupd.xml", MANIFEST, "write the resume SMF manifest"));
  return {};
}

Result<> copy_resume_state(const Path& state_dir, const Path& installer_dir) {
  const Path state = installer_dir / "state";
  TRY(create(state));
  // Accepts each entry, so the state directory must be flat: copy_file takes regular files only,
  // and a subdirectory fails the whole copy instead of being dropped silently.
  return copy_entries(state_dir, state, "read the installer state",
                      [](const fs::directory_entry&) -> Result<bool> { return true; });
}

}  // namespace corvel::setupd::storage
