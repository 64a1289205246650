/*
 * Describes how the two steps of an image import and their results are read and written as
 * records. A probe's result supplies the guid and size_bytes that the import step then carries, so
 * the probe has to finish first.
 */
#include "corveld-store/storage/dorvablock_image.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(ImageStep::Probe, expected_as("struct variant ImageStep::Probe"), FIELD(source_url),
              FIELD(sha256));
// Repeats the probe's URL and digest and adds what the probe found, which gives the node values to
// hold the stream against.
CORVEL_RECORD(ImageStep::Import, expected_as("struct variant ImageStep::Import"), FIELD(source_url),
              FIELD(sha256), FIELD(guid), FIELD(size_bytes));

// The tag sits among the step's own fields: a probe reads as
// {"step":"probe","source_url":...,"sha256":...}.
CORVEL_UNION(ImageStep, doc("One step of an image import."), internal("step"),
             ALTERNATIVE(Probe, "probe")
                 .doc("Download the image file, check its SHA-256 and read the ZFS volume stream "
                      "in it. Reports [`ImageProbeResult`]. The node keeps the checked file for "
                      "[`ImageStep::Import`]."),
             ALTERNATIVE(Import, "import")
                 .doc("Write the stream into the image volume, which is attached to the global "
                      "zone for the import. The file is checked again, and the stream must make "
                      "the snapshot `guid` of `size_bytes`. Reports [`ImageImportResult`]."));

CORVEL_RECORD(ImageProbeResult, doc("What the probe found in the image file."),
              FIELD(size_bytes).doc("Bytes of the ZFS volume the stream makes."),
              FIELD(guid).doc("GUID of the snapshot the stream makes."));

CORVEL_RECORD(ImageImportResult, doc("What the import wrote."),
              FIELD(written_bytes).doc("Bytes written to the volume."));

}  // namespace corvel::store
