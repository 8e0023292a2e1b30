// The filter's statuses, named by their cause. Every function of the filter returns one of
// these as an int32_t, or passes on unchanged the status a kernel operation or the host's row
// callback returned (those share the convention: 1 success, negative failure). The entry
// points map these to the host's FLT_* status codes; nothing else in the filter uses those.
#pragma once

#include <stdint.h>

namespace drw {

enum Status : int32_t {
    kStatusOk = 1,
    kStatusOutOfMemory = -1, // an allocation failed, or a size cannot be allocated at all
    kStatusCutShort = -7,    // the file ended inside a record, or a read or write came up short
    kStatusBadContent = -9,  // a record or request that the format does not allow
    kStatusNoVector = -13,   // a vector request without a drawing to work on
    kStatusBadDepth = -27,   // a bitmap of a pixel depth other than 24 bits
};

} // namespace drw
