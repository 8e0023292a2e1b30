// The operating-system calls the filter makes: code-page conversion, the logical-font record
// and rectangles. UTF-16 units are 16-bit char16_t (never wchar_t, which is 32-bit here).
//
// The system ANSI code page is Windows-1252 unless the environment variable
// DRW_ANSI_CODEPAGE names another Windows code page (1250, 1251, 932, ...).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRW_BUILDING_OS)
#define DRW_OS_API __attribute__((visibility("default")))
#else
#define DRW_OS_API
#endif

enum { CP_ACP = 0 };

typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;

// Logical font, 92 bytes.
typedef struct LOGFONTW {
    int32_t lfHeight;          // 0
    int32_t lfWidth;           // 4
    int32_t lfEscapement;      // 8: tenths of a degree, counter-clockwise
    int32_t lfOrientation;     // 12
    int32_t lfWeight;          // 16
    uint8_t lfItalic;          // 20
    uint8_t lfUnderline;       // 21
    uint8_t lfStrikeOut;       // 22
    uint8_t lfCharSet;         // 23
    uint8_t lfOutPrecision;    // 24
    uint8_t lfClipPrecision;   // 25
    uint8_t lfQuality;         // 26
    uint8_t lfPitchAndFamily;  // 27
    char16_t lfFaceName[32];   // 28
} LOGFONTW;

// Converts `length` bytes of `text` (-1: up to and including its zero byte) from the code
// page to UTF-16. Returns the units written, or with wideSize 0 the units needed; 0 on
// failure. codePage 0 is the system ANSI code page; flags must be 0.
DRW_OS_API int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text,
                                       int32_t length, char16_t* wide, int32_t wideSize);
// Converts `length` units of `wide` (-1: up to and including its zero unit) to the code
// page. A character the code page cannot hold becomes `defaultChar` ('?' when null), and
// *usedDefault is set when that happened. Returns the bytes written, or with size 0 the bytes
// needed; 0 on failure.
DRW_OS_API int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide,
                                       int32_t length, char* text, int32_t size,
                                       const char* defaultChar, int32_t* usedDefault);
DRW_OS_API int32_t SetRect(RECT* rect, int32_t left, int32_t top, int32_t right,
                           int32_t bottom);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus)
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);
static_assert(sizeof(RECT) == 16);
#endif
