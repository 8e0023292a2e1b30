// Follow-on records: the records a handler reads after its object record (the points of a
// point list, the string of a text, a text block's header and pieces, a picture's rows).
// Handlers read them only through readFollowOn.
#pragma once

#include <stdint.h>

#include "file/record_stream.h"

namespace drw {

enum class FollowOn {
    kNext,          // the next record, whatever its type
    kAfterOptional, // the next record, or the one after it when the next is an optional record
};

// Reads the follow-on record into the reader: 1, or the read's status. With kAfterOptional
// one optional record (type 4) before it is passed over; a second one is taken as the
// follow-on record itself.
int32_t readFollowOn(RecordReader& reader, FollowOn which);

} // namespace drw
