// Layer records on load. Every handler works on the vector's last layer, which during a load
// is always the one added most recently.
#include "import/layer_records.h"

#include "drw_format.h"
#include "memory.h"
#include "status.h"
#include "os_layer.h"
#include "import/object_import.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/record";

// A layer's name holds 64 UTF-16 units with its terminating zero; a name record gives it at
// most 63 characters.
constexpr int32_t kNameUnits = 64;
constexpr int32_t kMaxNameLength = 63;

inline uint16_t dataUint16(const uint8_t* data) {
    return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

// The last layer of the vector. Without any layer the index asked for is -1, which the
// vector kernel refuses; that refusal ends the load.
int32_t findLastLayer(VectorHandle* vector, LayerHandle& layer) {
    const int32_t count = vecGetLayerCount(vector);
    if (count < 0) return count;
    return vecGetLayerByIndex(vector, count - 1, &layer);
}

// Copies the last layer's description out; on success the copy is released with
// vecFreeLayer once it has been stored back.
int32_t copyLastLayer(VectorHandle* vector, LayerHandle& layer, LayerDescription& description) {
    krnFill(&description, 0, sizeof description);
    const int32_t status = findLastLayer(vector, layer);
    if (status != kStatusOk) return status;
    return vecGetLayer(vector, &layer, &description);
}

// Adds an empty layer with primary attribute 1 and secondary attribute 0 as the last of the
// vector, with a fresh load state on its privateData.
int32_t addLayer(LoadState& load) {
    auto* state = static_cast<LayerLoadState*>(DRW_ALLOC(1, sizeof(LayerLoadState)));
    if (state == nullptr) return kStatusOutOfMemory;
    state->pendingAttribute = 0;

    LayerDescription description;
    krnFill(&description, 0, sizeof description);
    description.size = sizeof description;
    description.name[0] = 0;
    description.primaryAttribute = 1;
    description.secondaryAttribute = 0;
    description.privateData = state;

    LayerHandle slot{};
    const int32_t status = vecAddLayer(load.vector, &description, &slot, VEC_LAYER_LAST);
    if (status != kStatusOk) {
        DRW_FREE(state);
        return status;
    }
    load.layerAdded = 1;
    return kStatusOk;
}

// Takes the pending secondary attribute into the description and detaches the load state.
// The state is released only once the layer no longer points to it, so a failed store
// leaves it for a later pass rather than dangling in the drawing.
int32_t settleLayer(VectorHandle* vector, int32_t index) {
    LayerHandle layer{};
    int32_t status = vecGetLayerByIndex(vector, index, &layer);
    if (status != kStatusOk) return status;
    LayerDescription description;
    krnFill(&description, 0, sizeof description);
    status = vecGetLayer(vector, &layer, &description);
    if (status != kStatusOk) return status;

    auto* state = static_cast<LayerLoadState*>(description.privateData);
    if (state != nullptr)
        description.secondaryAttribute = static_cast<uint32_t>(state->pendingAttribute);
    description.privateData = nullptr;
    status = vecSetLayer(vector, &layer, &description);
    (void)vecFreeLayer(&description);
    if (status == kStatusOk && state != nullptr) DRW_FREE(state);
    return status;
}

} // namespace

int32_t addLayerRecord(LoadState& load, int16_t layerNumber) {
    (void)layerNumber; // the vector numbers its layers itself
    return addLayer(load);
}

int32_t objectRecord(LoadState& load) {
    int32_t status;
    if (load.layerAdded == 0) {
        status = addLayer(load);
        if (status != kStatusOk) return status;
    }
    status = findLastLayer(load.vector, load.currentLayer);
    if (status != kStatusOk) return status;

    return decodeObjectRecord(load);
}

int32_t layerAttributeRecord(LoadState& load) {
    const RecordReader& reader = load.reader;
    const int32_t required = reader.recordType == kRecordLayerValue ? 4 : 2;
    if (reader.recordLength != required) return kStatusBadContent;

    LayerHandle layer{};
    LayerDescription description;
    int32_t status = copyLastLayer(load.vector, layer, description);
    if (status != kStatusOk) return status;

    const uint16_t value = dataUint16(reader.data);
    if (reader.recordType == kRecordPrimaryAttribute) {
        description.primaryAttribute = value;
    } else if (reader.recordType == kRecordSecondaryAttribute) {
        // Kept aside: the description's secondary attribute is set when the load ends, and a
        // later record for the same layer replaces this one.
        auto* state = static_cast<LayerLoadState*>(description.privateData);
        if (state != nullptr) state->pendingAttribute = value;
    }
    // Record 9 carries a 24-bit value that is not applied to the loaded layer.

    status = vecSetLayer(load.vector, &layer, &description);
    (void)vecFreeLayer(&description);
    return status;
}

int32_t layerNameRecord(LoadState& load) {
    const RecordReader& reader = load.reader;
    LayerHandle layer{};
    LayerDescription description;
    const int32_t status = copyLastLayer(load.vector, layer, description);
    if (status != kStatusOk) return status;

    // An empty record leaves the name as it was.
    int32_t length = reader.recordLength < kMaxNameLength ? reader.recordLength : kMaxNameLength;
    if (length == 0) {
        (void)vecFreeLayer(&description);
        return kStatusOk;
    }

    // The name is the text up to its first zero byte, of at most 63 bytes: in the ANSI code
    // page a byte gives at most one UTF-16 unit, so the result fits in 63 units.
    int32_t textLength = 0;
    while (textLength < length && reader.data[textLength] != 0)
        ++textLength;
    auto* wide = static_cast<char16_t*>(DRW_ALLOC(static_cast<uint32_t>(length) + 1, 2));
    if (wide == nullptr) {
        (void)vecFreeLayer(&description);
        return kStatusOutOfMemory;
    }
    int32_t units = 0;
    if (textLength > 0)
        units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(reader.data),
                                    textLength, wide, length + 1);
    if (units < 0) units = 0;
    if (units > length) units = length;
    static_assert(kMaxNameLength < kNameUnits);
    for (int32_t i = 0; i < units; ++i)
        description.name[i] = wide[i];
    description.name[units] = 0;
    DRW_FREE(wide);

    // The name is a label: a drawing whose layer could not be renamed still loads.
    (void)vecSetLayer(load.vector, &layer, &description);
    (void)vecFreeLayer(&description);
    return kStatusOk;
}

int32_t finishLayers(LoadState& load) {
    const int32_t count = vecGetLayerCount(load.vector);
    int32_t status = kStatusOk;
    for (int32_t i = 0; i < count && status == kStatusOk; ++i)
        status = settleLayer(load.vector, i);
    return status;
}

void releaseLayerLoadStates(LoadState& load) {
    const int32_t count = vecGetLayerCount(load.vector);
    for (int32_t i = 0; i < count; ++i) {
        LayerHandle layer{};
        if (vecGetLayerByIndex(load.vector, i, &layer) != kStatusOk) continue;
        LayerDescription description;
        krnFill(&description, 0, sizeof description);
        if (vecGetLayer(load.vector, &layer, &description) != kStatusOk) continue;
        auto* state = static_cast<LayerLoadState*>(description.privateData);
        if (state != nullptr) {
            description.privateData = nullptr;
            if (vecSetLayer(load.vector, &layer, &description) == kStatusOk) DRW_FREE(state);
        }
        (void)vecFreeLayer(&description);
    }
}

} // namespace drw
