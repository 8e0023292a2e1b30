// The walk over a document's layers and objects: the one place where the drawing is read
// back object by object. drw_walk_objects hands its drw_object to the caller; the description
// (dump.cpp) is written from the same walk, with the kernel's copy of each object beside it
// for the fields only a description shows.
#pragma once

#include "document.h"

namespace drwlib {

struct WalkedLayer {
    size_t index;
    const LayerHandle& handle;
    const LayerDescription& description;
    const std::string& name; // UTF-8
};

struct WalkedObject {
    const drw_object& object;
    const VecAnyObject& description; // zeroed for a kind the model does not describe
};

// What a walk calls: a layer before its objects, each object, the end of the layer. Each
// returns false to stop the walk.
class WalkVisitor {
  public:
    virtual ~WalkVisitor() = default;
    virtual bool layer(const WalkedLayer&) { return true; }
    virtual bool object(const WalkedObject&) = 0;
    virtual bool layerEnd(const WalkedLayer&) { return true; }
};

struct WalkResult {
    int32_t status = 1;   // a kernel status: 1, or the first failure reading the drawing
    bool stopped = false; // the visitor stopped it
};

// Walks layer `layer` of the document's drawing, or every layer for DRW_ALL_LAYERS (which the
// caller has checked); `pictures`: the pixels of pictures are read out for the object.
WalkResult walkDrawing(drw_document* document, size_t layer, bool pictures, WalkVisitor& visitor);

} // namespace drwlib
