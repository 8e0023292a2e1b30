// The group state's transitions; the rule they follow is written out in group_state.h.
#include "import/group_state.h"

#include "import/object_handlers.h"
#include "memory.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";

constexpr uint32_t kWhite = 0xFFFFFF;

// Gives a slot back to the innermost symbol.
void giveSlotBack(GroupState& group) {
    if (group.symbols != nullptr)
        group.symbols->remaining = static_cast<uint16_t>(group.symbols->remaining + 1u);
}

// Closes the innermost symbol for the record that found it full; the record is charged to
// the enclosing symbol, and when that one is full too every symbol closes.
void closeSymbol(GroupState& group) {
    SymbolFrame* top = group.symbols;
    SymbolFrame* parent = top->parent;
    DRW_FREE(top);
    group.symbols = parent;
    if (parent == nullptr) return;
    if (parent->remaining != 0) {
        parent->remaining = static_cast<uint16_t>(parent->remaining - 1u);
        return;
    }
    // Symbols further out close too, even with slots left, and the record is charged to none.
    releaseSymbols(group);
}

} // namespace

// The frames go first: the zero fill would lose the only pointer to them, so symbols must be null
// or valid on entry.
void resetGroupState(GroupState& group) {
    releaseSymbols(group);
    krnFill(&group, 0, sizeof group);
    group.instance.brushColor = kWhite;
}

void releaseSymbols(GroupState& group) {
    SymbolFrame* frame = group.symbols;
    while (frame != nullptr) {
        SymbolFrame* parent = frame->parent;
        DRW_FREE(frame);
        frame = parent;
    }
    group.symbols = nullptr;
}

// Offsets add up from the parent, so reachDrawing needs only the innermost frame: an origin of 10
// inside a parent at 100 stores 110.
int32_t openSymbol(GroupState& group, int16_t originX, int16_t originY, const ObjectFrame& frame,
                   uint16_t memberCount) {
    auto* symbol = static_cast<SymbolFrame*>(DRW_ALLOC(1, sizeof(SymbolFrame)));
    if (symbol == nullptr) return kStatusOutOfMemory;
    SymbolFrame* parent = group.symbols;
    symbol->offsetX = add16(originX, parent != nullptr ? parent->offsetX : int16_t{0});
    symbol->offsetY = add16(originY, parent != nullptr ? parent->offsetY : int16_t{0});
    symbol->frame = frame;
    symbol->remaining = memberCount;
    symbol->parent = parent;
    group.symbols = symbol;
    return kStatusOk;
}

// A symbol that reaches 0 stays open until the next record: with two members, the first two
// records count 2 down to 0 and the third closes it.
void takeSymbolSlot(GroupState& group) {
    SymbolFrame* top = group.symbols;
    if (top == nullptr) return;
    if (top->remaining == 0)
        closeSymbol(group);
    else
        top->remaining = static_cast<uint16_t>(top->remaining - 1u);
}

// Undoes the record's slot charge under the same condition as reachDrawing, but leaves the
// instance's own count as it is.
void skipKind(GroupState& group) {
    if (group.instance.remaining > 1) giveSlotBack(group);
}

// With 3 placed members an instance costs the symbol one slot in all: four records charged by
// takeSymbolSlot take 4, one comes back here and two in reachDrawing, at counts 3 and 2.
void beginInstance(GroupState& group, const ObjectRecord& record, const ObjectFrame& frame) {
    giveSlotBack(group);
    PendingInstance& instance = group.instance;
    instance.active = 1;
    instance.x = record.originX;
    instance.y = record.originY;
    instance.frame = frame;
    instance.remaining = record.payload.instance.memberCount;
    instance.penStyle = record.penStyle;
    instance.penWidth = record.penWidth;
    instance.penColor = record.penColor;
    instance.brushStyle = record.payload.instance.brush.style;
    instance.brushColor = record.payload.instance.brush.color;
    group.closeNextFigure = 1;
}

GroupOffsets reachDrawing(GroupState& group) {
    GroupOffsets offsets{};
    if (group.symbols != nullptr) {
        offsets.inSymbol = true;
        offsets.symbolX = group.symbols->offsetX;
        offsets.symbolY = group.symbols->offsetY;
    }
    PendingInstance& instance = group.instance;
    if (instance.active != 0) {
        if (instance.remaining != 0) {
            offsets.inInstance = true;
            offsets.instanceX = instance.x;
            offsets.instanceY = instance.y;
        } else {
            // The instance ends only here, when the first object after its last member arrives, so
            // that object gets no instance offset.
            instance.active = 0;
        }
        if (instance.remaining > 1) giveSlotBack(group);
    }
    return offsets;
}

// Call after reachDrawing, which clears active at a count of 0; otherwise the decrement would wrap
// to 65535.
bool placeMember(GroupState& group) {
    if (group.instance.active == 0) return false;
    group.instance.remaining = static_cast<uint16_t>(group.instance.remaining - 1u);
    return true;
}

// The flag works once: beginInstance sets it and the first call afterwards clears it.
bool takeCloseNextFigure(GroupState& group) {
    const bool close = group.closeNextFigure != 0;
    group.closeNextFigure = 0;
    return close;
}

} // namespace drw
