// Attachments of filesystems to instances, and the grant that admits an attachment's client on
// the NAS gateway set of its VPC.
#include "corveld-store/mem/file_storage/file_storage_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

/// The most attachments a filesystem may have, whatever their state.
constexpr size_t ATTACHMENTS_PER_FILESYSTEM = 64;

// Serves both duplicate checks. The text names the filesystem and instance of the attachment being
// created, also when the clash is over an id held by a record of another filesystem.
Error already_attached(const FilesystemAttachment& attachment) {
  return conflict("filesystem {} is already attached to instance {}",
                  attachment.filesystem_id.to_string(), attachment.instance_id.to_string());
}

/// Whether `attachment` may join its filesystem: the filesystem is available, the instance and
/// the id are new to it, and it has room. An id held by another filesystem's attachment is
/// refused as one held on this filesystem, so a create never replaces a record.
Result<> check_new_attachment(const ServicesArea& services,
                              const FilesystemAttachment& attachment) {
  // An unknown filesystem ends the check here, before its state or its attachments are read.
  const Filesystem* filesystem = TRY(stored(services.filesystems, attachment.filesystem_id));
  if (filesystem->state != FilesystemState::Available) {
    return conflict("filesystem {} is {}", filesystem->name, filesystem->state);
  }
  const auto& attachments = services.filesystem_attachments;
  if (attachments.contains(attachment.id)) return already_attached(attachment);
  // The index narrows the search to this filesystem's attachments. Its ids are looked up below
  // without a null check, so index and table must stay in step.
  const auto& siblings = attachments.attachments_by_filesystem.ids(attachment.filesystem_id);
  for (const Uuid& id : siblings) {
    if (attachments.find(id)->instance_id == attachment.instance_id) {
      return already_attached(attachment);
    }
  }
  // The new attachment is not counted yet, hence `>=`: with 63 siblings it becomes the 64th and
  // passes, with 64 it is refused. An instance that is already attached gets the duplicate message
  // even when the filesystem is full.
  if (siblings.size() >= ATTACHMENTS_PER_FILESYSTEM) {
    return conflict("filesystem {} has {} attachments, the most it may have",
                    attachment.filesystem_id.to_string(), siblings.size());
  }
  return {};
}

}  // namespace

Result<FilesystemAttachment> MemFileStorage::create_filesystem_attachment(
    FilesystemAttachment attachment) {
  return frame_.change(writes("create_filesystem_attachment"),
                       [&](Inner& inner) -> Result<FilesystemAttachment> {
                         // Check and write share one `change` body, so no other change can take
                         // the last place or the same instance between them. Moving the check
                         // outside would lose that.
                         TRY(check_new_attachment(*inner.services, attachment));
                         TRY(inner.services->filesystem_attachments.put(attachment.id, attachment));
                         return attachment;
                       });
}

Result<FilesystemAttachment> MemFileStorage::get_filesystem_attachment(const Uuid& id) {
  return frame_.look(reads("get_filesystem_attachment"),
                     [&](const Inner& inner) -> Result<FilesystemAttachment> {
                       // Hands out a copy, so the caller holds nothing that points into the
                       // store's table after the look ends.
                       return *TRY(stored(inner.services->filesystem_attachments, id));
                     });
}

Result<std::vector<FilesystemAttachment>> MemFileStorage::list_filesystem_attachments(
    const Uuid& filesystem_id) {
  return frame_.look(
      reads("list_filesystem_attachments"),
      [&](const Inner& inner) -> Result<std::vector<FilesystemAttachment>> {
        const auto& attachments = inner.services->filesystem_attachments;
        std::vector<FilesystemAttachment> found;
        // The filesystem itself is not looked up, so an unknown id gives an empty list and not an
        // error.
        for (const Uuid& id : attachments.attachments_by_filesystem.ids(filesystem_id)) {
          found.push_back(*attachments.find(id));
        }
        return found;
      });
}

Result<std::vector<FilesystemAttachment>> MemFileStorage::list_instance_filesystem_attachments(
    const Uuid& instance_id) {
  return frame_.look(reads("list_instance_filesystem_attachments"),
                     [&](const Inner& inner) -> Result<std::vector<FilesystemAttachment>> {
                       std::vector<FilesystemAttachment> found;
                       // There is no use of an index by instance here: the loop passes over every
                       // stored attachment, and its cost grows with the whole table and not with
                       // the instance's share.
                       for (const auto& [id, a] : inner.services->filesystem_attachments) {
                         if (a.instance_id == instance_id) found.push_back(a);
                       }
                       return found;
                     });
}

Result<FilesystemAttachment> MemFileStorage::update_filesystem_attachment(
    const Uuid& id, FilesystemAttachmentChange change, Time now) {
  return frame_.change(writes("update_filesystem_attachment"),
                       [&](Inner& inner) -> Result<FilesystemAttachment> {
                         auto& attachments = inner.services->filesystem_attachments;
                         // The change is applied to a copy. If `apply` refuses it, the stored
                         // record has not been touched, and only the later `put` makes the result
                         // visible.
                         FilesystemAttachment changed = *TRY(stored(attachments, id));
                         TRY(changed.apply(change, now));
                         TRY(attachments.put(id, changed));
                         return changed;
                       });
}

Result<> MemFileStorage::delete_filesystem_attachment(const Uuid& id) {
  return frame_.change(writes("delete_filesystem_attachment"), [&](Inner& inner) -> Result<> {
    // Deleting an attachment that is already gone succeeds, so a caller may repeat the call. The
    // frame is told that this run wrote nothing.
    if (!inner.services->filesystem_attachments.erase(id)) frame_.wrote_nothing();
    return {};
  });
}

// Goes from the attachment to its grant, then by the attachment's VPC to the gateway set, and
// records the grant there under the attachment's id. The attachment itself is only read.
Result<NasGatewaySet> MemFileStorage::grant_filesystem_attachment(const Uuid& attachment_id,
                                                                  const Uuid& operation_id,
                                                                  Time now) {
  return frame_.change(writes("grant_filesystem_attachment"),
                       [&](Inner& inner) -> Result<NasGatewaySet> {
                         const FilesystemAttachment* attachment =
                             TRY(stored(inner.services->filesystem_attachments, attachment_id));
                         // The attachment decides whether this operation gets a grant. A refusal
                         // returns here, before any gateway set is looked up.
                         NasGrant grant = TRY(attachment->grant_for(operation_id));
                         auto& sets = inner.services->nas_gateway_set;
                         const auto& of_vpc = sets.nas_gateway_sets_by_vpc.ids(attachment->vpc_id);
                         // A VPC without a gateway set is reported as not found, the same as a
                         // missing attachment. Where there is a set, the first one the index lists
                         // is taken.
                         if (of_vpc.empty()) return not_found();
                         NasGatewaySet changed = *sets.find(*of_vpc.begin());
                         // Kept for comparison, since `apply` reports success whether or not it
                         // altered the set.
                         const NasGatewaySet before = changed;
                         TRY(changed.apply(NasGatewaySetChange::Grant{attachment_id, grant}, now));
                         // A grant that leaves the set equal to what it was, such as a repeated
                         // one that changes no field, still returns the set but skips the `put`.
                         if (changed == before) {
                           frame_.wrote_nothing();
                           return changed;
                         }
                         TRY(sets.put(changed.id, changed));
                         return changed;
                       });
}

}  // namespace corvel::store::mem
