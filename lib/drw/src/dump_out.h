// The structured output of a drawing's description (dump.cpp): objects, arrays and scalars
// written as indented text or as JSON into a fixed buffer handed to the caller's callback
// whenever it fills.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "drw/drw.h"
#include "vector_kernel.h"

namespace drwlib::dump {

constexpr size_t kBufferBytes = 64 * 1024;

// Buffered output to the caller's callback: a fixed buffer, written out when full and at the
// end. After the callback refuses once, everything else is dropped.
class Writer {
  public:
    Writer(drw_write_fn write, void* userData)
        : write_(write), userData_(userData), buffer_(new char[kBufferBytes]) {}

    void put(char c) {
        if (used_ == kBufferBytes) drain();
        buffer_[used_++] = c;
    }
    void put(std::string_view text) {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            if (used_ == kBufferBytes) drain();
            const size_t n = std::min(left, kBufferBytes - used_);
            std::memcpy(buffer_.get() + used_, p, n);
            used_ += n;
            p += n;
            left -= n;
        }
    }
    void spaces(int count) {
        for (; count > 0; --count)
            put(' ');
    }
    bool flush() {
        drain();
        return !failed_;
    }
    bool failed() const { return failed_; }

  private:
    void drain() {
        if (!failed_ && used_ > 0 && write_(userData_, buffer_.get(), used_) != 0) failed_ = true;
        used_ = 0;
    }

    drw_write_fn write_;
    void* userData_;
    size_t used_ = 0;
    bool failed_ = false;
    std::unique_ptr<char[]> buffer_;
};

// ---- Scalars ----

void putInt(Writer& out, int64_t value);
// Doubles in their shortest form that reads back exactly; NaN and the infinities by name.
// JSON has no NaN or infinity: there they travel as strings.
void putNumber(Writer& out, double d, bool json);
// A string of bytes (ASCII or UTF-8): JSON always quotes it, text only when it is not plain.
void putString(Writer& out, std::string_view s, bool json);
// A zero-terminated UTF-16 string of at most `limit` units, as UTF-8 (a lone surrogate as
// U+FFFD), quoted as putString quotes it.
void putUtf16(Writer& out, const char16_t* text, size_t limit, bool json);
// A point prints on one line: {"x": 1, "y": 2, "z": 0} in JSON, (1, 2, 0) in text.
void putPoint(Writer& out, const VecPoint& p, bool json);

class ArrayOut;

// An object written field by field. JSON: `indent` is the object's own (its braces), the
// fields are two further in, and the opening brace is written at once. Text: `indent` is the
// fields' own; the first field of an array item shares the line of the item's dash. Fields
// whose value is a scalar or a point print on the line of their key.
class ObjectOut {
  public:
    ObjectOut(Writer& out, bool json, int indent, bool arrayItem)
        : out_(out), json_(json), indent_(indent), arrayItem_(arrayItem) {
        if (json_) out_.put('{');
    }

    void integer(const char* key, int64_t value) {
        start(key);
        putInt(out_, value);
        finish();
    }
    void number(const char* key, double value) {
        start(key);
        putNumber(out_, value, json_);
        finish();
    }
    void string(const char* key, std::string_view value) {
        start(key);
        putString(out_, value, json_);
        finish();
    }
    void utf16(const char* key, const char16_t* text, size_t limit) {
        start(key);
        putUtf16(out_, text, limit, json_);
        finish();
    }
    void point(const char* key, const VecPoint& p) {
        start(key);
        putPoint(out_, p, json_);
        finish();
    }

    // A field whose value is an object of scalars, written field by field; end() it before
    // the next field. It must have at least one field.
    ObjectOut object(const char* key) {
        keyLine(key);
        if (!json_) out_.put(":\n");
        return ObjectOut(out_, json_, indent_ + 2, false);
    }

    // A field whose value is an array written item by item. `flat` arrays hold scalars and
    // print on one line.
    ArrayOut array(const char* key, bool flat);

    void end() {
        if (!json_) return;
        if (any_) {
            out_.put('\n');
            out_.spaces(indent_);
        }
        out_.put('}');
    }

  private:
    // The start of a field's line: JSON, the separator, the indent and the quoted key with
    // its colon; text, the indent (or the item's dash) and the key.
    void keyLine(const char* key) {
        if (json_) {
            out_.put(any_ ? ",\n" : "\n");
            out_.spaces(indent_ + 2);
            out_.put('"');
            out_.put(key);
            out_.put("\": ");
        } else if (!any_ && arrayItem_) {
            out_.spaces(indent_ - 2);
            out_.put("- ");
            out_.put(key);
        } else {
            out_.spaces(indent_);
            out_.put(key);
        }
        any_ = true;
    }
    void start(const char* key) {
        keyLine(key);
        if (!json_) out_.put(": ");
    }
    void finish() {
        if (!json_) out_.put('\n');
    }

    Writer& out_;
    bool json_;
    int indent_;
    bool arrayItem_;
    bool any_ = false;

    friend class ArrayOut;
};

// An array written item by item. JSON: `indent` is the array's own (its brackets). Text:
// `indent` is that of the field that holds it, whose key line is written with the first
// item, or as "key: []" for an array without items.
class ArrayOut {
  public:
    ArrayOut(Writer& out, bool json, int indent, const char* key, bool dash, bool flat)
        : out_(out), json_(json), indent_(indent), key_(key), dash_(dash), flat_(flat) {
        if (json_) {
            out_.put('[');
        } else if (flat_) {
            keyLine();
            out_.put(": [");
        }
    }

    void integer(int64_t value) {
        if (flat_) {
            if (any_) out_.put(", ");
        } else {
            startItem();
        }
        any_ = true;
        putInt(out_, value);
        if (!flat_ && !json_) out_.put('\n');
    }

    void point(const VecPoint& p) {
        if (flat_) {
            if (any_) out_.put(", ");
        } else {
            startItem();
        }
        any_ = true;
        putPoint(out_, p, json_);
        if (!flat_ && !json_) out_.put('\n');
    }

    // An item that is an object written field by field; end() it before the next item.
    ObjectOut object() {
        if (json_) {
            out_.put(any_ ? ",\n" : "\n");
            out_.spaces(indent_ + 2);
        } else if (!any_) {
            keyLine();
            out_.put(":\n");
        }
        any_ = true;
        return ObjectOut(out_, json_, json_ ? indent_ + 2 : indent_ + 4, true);
    }

    void end() {
        if (json_) {
            if (!flat_ && any_) {
                out_.put('\n');
                out_.spaces(indent_);
            }
            out_.put(']');
        } else if (flat_) {
            out_.put("]\n");
        } else if (!any_) {
            keyLine();
            out_.put(": []\n");
        }
    }

  private:
    // The holding field's key, in text: its indent (or the dash of the item it starts) and
    // the key.
    void keyLine() {
        if (dash_) {
            out_.spaces(indent_ - 2);
            out_.put("- ");
        } else {
            out_.spaces(indent_);
        }
        out_.put(key_);
    }
    // The start of an item of a block array.
    void startItem() {
        if (json_) {
            out_.put(any_ ? ",\n" : "\n");
            out_.spaces(indent_ + 2);
        } else {
            if (!any_) {
                keyLine();
                out_.put(":\n");
            }
            out_.spaces(indent_ + 2);
            out_.put("- ");
        }
    }

    Writer& out_;
    bool json_;
    int indent_;
    const char* key_;
    bool dash_;
    bool flat_;
    bool any_ = false;
};

} // namespace drwlib::dump
