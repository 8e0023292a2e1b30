/*
 * Fetches a handler's next record; passing over an optional one reads again, so the optional
 * record's data is lost.
 */
#include "import/follow_on.h"

#include "drw_format.h"
#include "status.h"

namespace drw {

int32_t readFollowOn(RecordReader& reader, FollowOn which) {
    const int32_t status = readRecord(reader);
    if (status != kStatusOk) return status;
    if (which == FollowOn::kAfterOptional && reader.recordType == kRecordOptional)
        return readRecord(reader);
    return kStatusOk;
}

} // namespace drw
