// Code-page conversion between the Windows code pages and UTF-16, through glibc's iconv.
//
// Opening an iconv descriptor costs far more than converting a short text, so every thread
// keeps the descriptors it has opened, keyed by code page and direction.
//
// Characters that do not convert never end a conversion:
// - into UTF-16, a byte sequence the code page does not define becomes U+FFFD, one per byte;
//   in a single-byte code page the undefined bytes 0x80 to 0x9F become U+0080 to U+009F
//   instead (as Windows maps them), so that every byte of such a text survives a round trip;
// - out of UTF-16, a character the code page cannot hold becomes the default character (one
//   per character, a surrogate pair being one character), except U+0080 to U+009F, which go
//   back to the undefined byte of the same value where the code page has one.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <pthread.h>

#include <mutex>

#include "os_layer.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "UTF-16 units are handed to iconv as UTF-16LE in memory order");

namespace {

constexpr uint32_t kDefaultAnsiCodePage = 1252;
constexpr uint32_t kThreadAnsiCodePage = 3; // CP_THREAD_ACP: the same as the system's here
constexpr uint32_t kUtf8CodePage = 65001;
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kChunkBytes = 1024;
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

enum class Direction { ToWide, FromWide };

// Code pages in which a character may take more than one byte.
bool isMultiByte(uint32_t codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 51932:
    case 51949:
    case 54936:
    case kUtf8CodePage:
        return true;
    default:
        return false;
    }
}

void iconvName(uint32_t codePage, char* name, size_t size) {
    if (codePage == kUtf8CodePage)
        std::snprintf(name, size, "UTF-8");
    else if (codePage >= 28591 && codePage <= 28606)
        std::snprintf(name, size, "ISO-8859-%u", static_cast<unsigned>(codePage - 28590));
    else
        std::snprintf(name, size, "CP%u", static_cast<unsigned>(codePage));
}

// glibc's iconv_open and iconv_close take a lock of the C library's own that a fork leaves as
// it was: a child forked while another thread was inside one of them blocks in its first
// iconv_open for ever. Every open and close here holds iconvLock, and the fork handlers hold
// it across a fork, so that no thread of ours is inside them when the process is copied.
std::mutex iconvLock;

struct IconvForkHandlers {
    IconvForkHandlers() {
        pthread_atfork([] { iconvLock.lock(); }, [] { iconvLock.unlock(); },
                       [] { iconvLock.unlock(); });
    }
} iconvForkHandlers;

iconv_t openDescriptor(const char* to, const char* from) {
    const std::lock_guard<std::mutex> lock(iconvLock);
    return iconv_open(to, from);
}

void closeDescriptor(iconv_t descriptor) {
    const std::lock_guard<std::mutex> lock(iconvLock);
    iconv_close(descriptor);
}

// The descriptors this thread has opened (or failed to open: a failure is remembered too,
// so an unknown code page costs one iconv_open per thread, not one per call).
class ConverterCache {
  public:
    ConverterCache() = default;
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;
    ~ConverterCache() {
        for (int i = 0; i < count_; ++i)
            if (entries_[i].descriptor != kNoDescriptor) closeDescriptor(entries_[i].descriptor);
    }

    // The descriptor, reset to its initial state, or kNoDescriptor.
    iconv_t get(uint32_t codePage, Direction direction) {
        for (int i = 0; i < count_; ++i) {
            Entry& entry = entries_[i];
            if (entry.codePage == codePage && entry.direction == direction) {
                if (entry.descriptor != kNoDescriptor)
                    iconv(entry.descriptor, nullptr, nullptr, nullptr, nullptr);
                return entry.descriptor;
            }
        }
        char name[32];
        iconvName(codePage, name, sizeof name);
        iconv_t descriptor = direction == Direction::ToWide ? openDescriptor("UTF-16LE", name)
                                                            : openDescriptor(name, "UTF-16LE");
        Entry* slot;
        if (count_ < kEntries) {
            slot = &entries_[count_++];
        } else {
            slot = &entries_[next_];
            next_ = (next_ + 1) % kEntries;
            if (slot->descriptor != kNoDescriptor) closeDescriptor(slot->descriptor);
        }
        *slot = Entry{codePage, direction, descriptor};
        return descriptor;
    }

  private:
    struct Entry {
        uint32_t codePage;
        Direction direction;
        iconv_t descriptor;
    };
    static constexpr int kEntries = 8;
    Entry entries_[kEntries];
    int count_ = 0;
    int next_ = 0;
};

thread_local ConverterCache tConverters;

// The system ANSI code page: DRW_ANSI_CODEPAGE when it names a code page iconv knows,
// otherwise Windows-1252.
uint32_t systemAnsiCodePage() {
    const char* setting = std::getenv("DRW_ANSI_CODEPAGE");
    if (setting == nullptr || *setting == '\0') return kDefaultAnsiCodePage;
    char* end = nullptr;
    unsigned long value = std::strtoul(setting, &end, 10);
    if (*end != '\0' || value == 0 || value > 65535 || setting[0] == '-' || setting[0] == '+')
        return kDefaultAnsiCodePage;
    uint32_t codePage = static_cast<uint32_t>(value);
    if (tConverters.get(codePage, Direction::ToWide) == kNoDescriptor) return kDefaultAnsiCodePage;
    return codePage;
}

uint32_t resolveCodePage(uint32_t codePage) {
    return codePage == CP_ACP || codePage == kThreadAnsiCodePage ? systemAnsiCodePage() : codePage;
}

// Collects converted units or bytes: counts them when there is no output, else stores what
// fits and remembers that something did not.
template <typename Unit> struct Sink {
    Unit* out;
    int64_t capacity; // 0: only count
    int64_t count = 0;
    bool overflow = false;

    void put(Unit unit) {
        if (capacity > 0) {
            if (count >= capacity) {
                overflow = true;
                return;
            }
            out[count] = unit;
        }
        ++count;
    }
};

// Whether `byte` is undefined in the single-byte code page and one of 0x80..0x9F, the bytes
// that stand for U+0080..U+009F.
bool isUndefinedControlByte(uint32_t codePage, unsigned char byte) {
    if (isMultiByte(codePage) || byte < 0x80 || byte > 0x9F) return false;
    iconv_t descriptor = tConverters.get(codePage, Direction::ToWide);
    if (descriptor == kNoDescriptor) return false;
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    size_t inLeft = 1;
    char out[8];
    char* outPointer = out;
    size_t outLeft = sizeof out;
    size_t result = iconv(descriptor, &inPointer, &inLeft, &outPointer, &outLeft);
    return result == static_cast<size_t>(-1) && errno == EILSEQ;
}

// Converts `length` bytes; false when the code page is unknown.
bool decode(uint32_t codePage, const char* text, size_t length, Sink<char16_t>& sink) {
    iconv_t descriptor = tConverters.get(codePage, Direction::ToWide);
    if (descriptor == kNoDescriptor) return false;
    bool singleByte = !isMultiByte(codePage);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char chunk[kChunkBytes];
    bool finishing = false;
    for (;;) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = finishing ? iconv(descriptor, nullptr, nullptr, &out, &outLeft)
                                  : iconv(descriptor, &in, &inLeft, &out, &outLeft);
        int error = result == static_cast<size_t>(-1) ? errno : 0;
        size_t produced = static_cast<size_t>(out - chunk);
        for (size_t i = 0; i + 1 < produced; i += 2)
            sink.put(static_cast<char16_t>(static_cast<unsigned char>(chunk[i]) |
                                           static_cast<unsigned char>(chunk[i + 1]) << 8));
        if (error == E2BIG) continue;
        if (error == EILSEQ || error == EINVAL) {
            unsigned char byte = static_cast<unsigned char>(*in);
            bool control = singleByte && byte >= 0x80 && byte <= 0x9F;
            sink.put(control ? static_cast<char16_t>(byte) : kReplacement);
            ++in;
            --inLeft;
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (error != 0) return false;
        if (finishing) return true;
        finishing = true;
    }
}

// Converts `length` units; false when the code page is unknown. The units go to iconv in
// pieces: iconv converts a whole piece into UTF-16's intermediate form before it finds the
// character the code page lacks, and converts it again to learn where that character was, so
// each such character costs the rest of its piece. Pieces start at kPieceUnits, drop to
// kPieceUnitsAfterLack after such a character and double with every piece that converts
// whole: a text of such characters converts in time linear in its length, and so does any
// other text.
constexpr size_t kPieceUnits = 256;
constexpr size_t kPieceUnitsAfterLack = 4;

bool encode(uint32_t codePage, const char16_t* wide, size_t length, char defaultChar,
            bool& usedDefault, Sink<char>& sink) {
    iconv_t descriptor = tConverters.get(codePage, Direction::FromWide);
    if (descriptor == kNoDescriptor) return false;
    const char16_t* unit = wide;
    const char16_t* end = wide + length;
    char chunk[kChunkBytes];
    bool finishing = false;
    size_t pieceUnits = kPieceUnits;
    // Whether U+0080 + i goes out as the undefined byte of the same value: 0 not yet known,
    // 1 yes, 2 no (the code page defines that byte, or holds more than one byte a character).
    uint8_t controlBytes[0x20] = {};
    for (;;) {
        // Characters known to be undefined control bytes go out without a call of iconv.
        while (!finishing && unit < end && *unit >= 0x80 && *unit <= 0x9F &&
               controlBytes[*unit - 0x80] == 1) {
            sink.put(static_cast<char>(*unit));
            ++unit;
        }
        const char16_t* pieceEnd =
            static_cast<size_t>(end - unit) > pieceUnits ? unit + pieceUnits : end;
        // A surrogate pair is never cut between two pieces.
        if (pieceEnd < end && pieceEnd[-1] >= 0xD800 && pieceEnd[-1] <= 0xDBFF) ++pieceEnd;
        char* in = const_cast<char*>(reinterpret_cast<const char*>(unit));
        size_t inLeft = static_cast<size_t>(pieceEnd - unit) * sizeof(char16_t);
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = finishing ? iconv(descriptor, nullptr, nullptr, &out, &outLeft)
                                  : iconv(descriptor, &in, &inLeft, &out, &outLeft);
        int error = result == static_cast<size_t>(-1) ? errno : 0;
        if (!finishing) unit = pieceEnd - inLeft / sizeof(char16_t);
        for (char* byte = chunk; byte < out; ++byte)
            sink.put(*byte);
        if (error == E2BIG) continue;
        if (error == EILSEQ || error == EINVAL) {
            char16_t bad = *unit;
            bool pair = bad >= 0xD800 && bad <= 0xDBFF && unit + 1 < end && unit[1] >= 0xDC00 &&
                        unit[1] <= 0xDFFF;
            unit += pair ? 2 : 1;
            pieceUnits = kPieceUnitsAfterLack;
            // The descriptor's state is reset before the probe uses the other descriptor.
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
            bool control = false;
            if (bad >= 0x80 && bad <= 0x9F) {
                uint8_t& known = controlBytes[bad - 0x80];
                if (known == 0) {
                    known =
                        isUndefinedControlByte(codePage, static_cast<unsigned char>(bad)) ? 1 : 2;
                    // The probe may have pushed this descriptor out of the cache.
                    descriptor = tConverters.get(codePage, Direction::FromWide);
                    if (descriptor == kNoDescriptor) return false;
                }
                control = known == 1;
            }
            if (control) {
                sink.put(static_cast<char>(bad));
            } else {
                sink.put(defaultChar);
                usedDefault = true;
            }
            continue;
        }
        if (error != 0) return false;
        if (finishing) return true;
        if (pieceUnits < kPieceUnits) pieceUnits *= 2;
        // The next piece, or the flush once every unit is in.
        if (unit == end) finishing = true;
    }
}

} // namespace

extern "C" {

// A too-small output buffer gets the units that fit, and the result is 0.
DRW_OS_API int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text,
                                       int32_t length, char16_t* wide, int32_t wideSize) {
    if (flags != 0 || text == nullptr || length == 0 || length < -1 || wideSize < 0 ||
        (wideSize > 0 && wide == nullptr))
        return 0;
    size_t bytes = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    if (bytes > INT32_MAX) return 0;
    Sink<char16_t> sink{wide, wideSize};
    if (!decode(resolveCodePage(codePage), text, bytes, sink)) return 0;
    if (sink.overflow || sink.count > INT32_MAX) return 0;
    return static_cast<int32_t>(sink.count);
}

// A too-small output buffer gets the bytes that fit, and the result is 0.
DRW_OS_API int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide,
                                       int32_t length, char* text, int32_t size,
                                       const char* defaultChar, int32_t* usedDefault) {
    if (usedDefault != nullptr) *usedDefault = 0;
    if (flags != 0 || wide == nullptr || length == 0 || length < -1 || size < 0 ||
        (size > 0 && text == nullptr))
        return 0;
    size_t units = 0;
    if (length == -1) {
        while (wide[units] != 0)
            ++units;
        ++units;
    } else {
        units = static_cast<size_t>(length);
    }
    if (units > INT32_MAX) return 0;
    Sink<char> sink{text, size};
    bool defaulted = false;
    char replacement = defaultChar != nullptr ? *defaultChar : '?';
    if (!encode(resolveCodePage(codePage), wide, units, replacement, defaulted, sink)) return 0;
    if (usedDefault != nullptr && defaulted) *usedDefault = 1;
    if (sink.overflow || sink.count > INT32_MAX) return 0;
    return static_cast<int32_t>(sink.count);
}

} // extern "C"
