// The group state of a load: the open symbols and the pending instance, the two ways a DRW
// file groups object records.
//
// Its transitions, one function each:
//   openSymbol        a symbol start record (kind 2) opens a symbol with as many slots as it
//                     has members; its offset is its origin plus the enclosing symbol's.
//   takeSymbolSlot    every object record of versions 2 to 5 inside a symbol, the symbol start
//                     record included, takes a slot of the innermost symbol. When that symbol
//                     has none left the record closes it and takes a slot of the enclosing
//                     one instead; when that one has none left either, every symbol closes.
//   skipKind          a record of a kind that is not imported gives its slot back while the
//                     pending instance has more than one member to come.
//   beginInstance     an instance header (kind 17) gives its slot back, since the header and
//                     its members share one slot, and becomes the pending instance: its
//                     origin, frame, pen and brush and its member count. It also marks the
//                     next figure to be closed.
//   reachDrawing      an object about to be added takes the offset of the innermost symbol,
//                     and the instance's origin while the instance has members to come; an
//                     instance whose members have run out ends here, and the object is not
//                     one of its members. While an instance is pending, every object but its
//                     last member gives its slot back.
//   placeMember       an object that is placed (scaled and moved after the add) uses up a
//                     member of the pending instance and takes the instance's frame scale.
//                     Texts and pictures are not placed and use up no member.
//   takeCloseNextFigure  the next point list or curve after an instance header consumes the
//                     mark: a list of more than four points becomes a polygon, a curve ends
//                     with its figure closed.
// The instance's brush and pen outlive the instance: an open figure always takes the brush
// of the last instance header (before any: no fill, white).
#pragma once

#include <stdint.h>

#include "drw_format.h"
#include "import/object_frame.h"

namespace drw {

// One open symbol; GroupState::symbols is the top of a singly linked stack.
struct SymbolFrame {
    int16_t offsetX; // the start record's origin plus the parent's offset (16-bit wrap)
    int16_t offsetY;
    ObjectFrame frame;  // the start record's frame; its rotation is stored, never applied
    uint16_t remaining; // object records still to come in this symbol
    SymbolFrame* parent;
};

// The last instance header's values.
struct PendingInstance {
    int32_t active;     // 1 from the header until its members have run out
    int16_t x, y;       // the header's origin: the offset of every member
    ObjectFrame frame;  // the header's frame; its rotation is stored, never applied
    uint16_t remaining; // members still to come
    uint8_t penStyle;   // the pen and brush a curve takes while the instance is active
    int16_t penWidth;
    uint32_t penColor;
    uint8_t brushStyle; // the brush of every open figure
    uint32_t brushColor;
};

struct GroupState {
    SymbolFrame* symbols; // the innermost open symbol; null outside every symbol
    PendingInstance instance;
    int32_t closeNextFigure; // 1 from an instance header to the next point list or curve
};

// The offsets reachDrawing gives an object: first the symbol's, then the instance's.
struct GroupOffsets {
    bool inSymbol;
    int16_t symbolX, symbolY;
    bool inInstance;
    int16_t instanceX, instanceY;
};

// The state before the first record: no symbol, no instance, the instance brush white.
void resetGroupState(GroupState& group);
// Closes every open symbol.
void releaseSymbols(GroupState& group);

// 1, or -1 when the symbol cannot be held.
int32_t openSymbol(GroupState& group, int16_t originX, int16_t originY, const ObjectFrame& frame,
                   uint16_t memberCount);
void takeSymbolSlot(GroupState& group);
void skipKind(GroupState& group);
void beginInstance(GroupState& group, const ObjectRecord& record, const ObjectFrame& frame);
GroupOffsets reachDrawing(GroupState& group);
// True when the object is a member of the pending instance (whose member it then uses up).
bool placeMember(GroupState& group);
bool takeCloseNextFigure(GroupState& group);

} // namespace drw
