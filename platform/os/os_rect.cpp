// Rectangles.

#include "os_layer.h"

extern "C" {

// Sets the four fields; 0 for a null rectangle, otherwise 1.
DRW_OS_API int32_t SetRect(RECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (rect == nullptr) return 0;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return 1;
}

} // extern "C"
