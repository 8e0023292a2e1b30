// Layer records on load: the handlers of the layer records (types 5, 9, 17, 23, 29) and of
// the object record (type 7), and the end-of-load pass that settles the layers.
#pragma once

#include <stdint.h>

#include "import/load_state.h"

namespace drw {

// Hangs on a layer description's privateData while a load runs: the value of the layer's
// last secondary attribute record, applied by finishLayers once every object is in place.
// Allocated by the filter (tag Common/record) for each layer it adds; the vector kernel only
// stores the pointer.
struct LayerLoadState {
    int32_t pendingAttribute;
};

// Record 5: adds a new, empty layer as the last of the vector. The layer number is read from
// the file but not kept.
int32_t addLayerRecord(LoadState& load, int16_t layerNumber);
// Record 7: makes sure a layer exists (adding a default one before the first object), makes
// the last layer current and hands the record to the decoder of the file's version.
int32_t objectRecord(LoadState& load);
// Records 9, 17 and 29 on the last layer: 9 is checked and not applied, 17 sets the primary
// attribute at once, 29 keeps the secondary attribute until the load ends.
int32_t layerAttributeRecord(LoadState& load);
// Record 23: names the last layer (at most 63 characters, up to the first zero byte).
int32_t layerNameRecord(LoadState& load);
// After the end record: moves each layer's pending secondary attribute into its description
// and releases the layer's load state.
int32_t finishLayers(LoadState& load);
// Releases the load state of every layer that still has one, for a load that ends before
// finishLayers has settled them all.
void releaseLayerLoadStates(LoadState& load);

} // namespace drw
