// The per-request state of a parse, and the driver around it.
#pragma once

#include <stdint.h>

#include "file/record_stream.h"
#include "vector_kernel.h"

namespace drw {

struct SymbolFrame;

struct LoadContext {
    int32_t checkHeader; // nonzero: require the leading bytes 01 FF
    int32_t fileVersion; // 1 to 5, from the version record
    int32_t ownsVector;  // 1: the load allocates and frees its own vector
    VectorHandle* vector;
    int32_t layerAdded;
    RecordReader reader;
    VecPoint* pointBuffer; // shared by the point-list handlers
    int32_t pointCapacity;
    LayerHandle currentLayer;
    int16_t rotation; // tenths of a degree
    int16_t pivotX, pivotY;
    int16_t frameDX, frameDY;
    int16_t frameLeft, frameTop, frameRight, frameBottom;
    uint32_t instBrushColor;
    uint8_t instBrushStyle;
    int32_t closeNextFigure;
    SymbolFrame* symbolStack;
    int32_t inSymbol;
    int16_t instX, instY;
    int16_t instLeft, instTop, instRight, instBottom;
    int16_t instRotation;
    int16_t instDX, instDY;
    uint16_t instRemaining;
    uint8_t instPenStyle;
    int16_t instPenWidth;
    uint32_t instPenColor;
    int32_t instActive;
};

void resetLoadContext(LoadContext& context);
int32_t loadDrawing(int32_t fileHandle, LoadContext& context);
int32_t readDrawingRecords(LoadContext& context);
void releaseLoadContext(LoadContext& context);

} // namespace drw
