/*
 * Builds a tree of values in memory and renders it as JSON or as indented text. The factories set
 * a type tag and the member that goes with it; set and push then append children and return the
 * value itself, so calls can be chained. ValuePrinter walks the finished tree recursively,
 * choosing by the tag and appending to a string the caller passes in. Both formats share the
 * number text and the string escaping, and the same shape tests decide which arrays and objects
 * stay on one line.
 */
#include "dump_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace drwlib {

Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

Value Value::integer(int64_t i) {
    Value v;
    v.type_ = Type::Int;
    v.int_ = i;
    return v;
}

Value Value::number(double d) {
    Value v;
    v.type_ = Type::Double;
    v.double_ = d;
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.string_ = std::move(s);
    return v;
}

Value Value::array() {
    Value v;
    v.type_ = Type::Array;
    return v;
}

Value Value::object() {
    Value v;
    v.type_ = Type::Object;
    return v;
}

// Fields print in the order they were set. The key isn't looked up first, so setting one twice
// prints it twice. The tag isn't checked or changed either: fields put on a value that is not an
// object are stored but not printed.
Value& Value::set(std::string key, Value value) {
    fields_.emplace_back(std::move(key), std::move(value));
    return *this;
}

Value& Value::push(Value value) {
    items_.push_back(std::move(value));
    return *this;
}

// std::to_chars without a precision gives the shortest text that reads back to the same double, so
// 0.1 gives "0.1" and 1.0 gives "1", which looks like an integer. It writes no terminating zero,
// hence the string is cut at result.ptr.
std::string ValuePrinter::number(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

void ValuePrinter::jsonString(const std::string& s, std::string& out) {
    out += '"';
    // The bytes must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative, pass the test for c < 0x20 and be escaped as control characters.
    for (const unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// `indent` is the column of the line the value starts on, not of its children: those go to indent
// + 2 and the closing bracket returns to indent. The opening bracket goes wherever the output
// stands, after a key for instance, so the caller writes any padding before it. No newline follows
// the value.
void ValuePrinter::json(const Value& v, int indent, std::string& out) {
    const std::string pad(static_cast<size_t>(indent) + 2, ' ');
    switch (v.type_) {
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Bool:
        out += v.bool_ ? "true" : "false";
        break;
    case Value::Type::Int:
        out += std::to_string(v.int_);
        break;
    case Value::Type::Double:
        // JSON has no NaN or infinity; those travel as strings.
        if (std::isfinite(v.double_))
            out += number(v.double_);
        else
            jsonString(number(v.double_), out);
        break;
    case Value::Type::String:
        jsonString(v.string_, out);
        break;
    case Value::Type::Array:
        if (v.items_.empty()) {
            out += "[]";
            break;
        }
        // Points are objects, so an array of them is not flat: it takes the block form below, with
        // one point to a line.
        if (isFlat(v)) {
            out += '[';
            for (size_t i = 0; i < v.items_.size(); ++i) {
                if (i > 0) out += ", ";
                json(v.items_[i], indent, out);
            }
            out += ']';
            break;
        }
        out += "[\n";
        for (size_t i = 0; i < v.items_.size(); ++i) {
            out += pad;
            json(v.items_[i], indent + 2, out);
            out += i + 1 < v.items_.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + ']';
        break;
    case Value::Type::Object:
        if (v.fields_.empty()) {
            out += "{}";
            break;
        }
        if (isPoint(v)) {
            out += "{";
            for (size_t i = 0; i < v.fields_.size(); ++i) {
                if (i > 0) out += ", ";
                jsonString(v.fields_[i].first, out);
                out += ": ";
                json(v.fields_[i].second, indent, out);
            }
            out += "}";
            break;
        }
        out += "{\n";
        for (size_t i = 0; i < v.fields_.size(); ++i) {
            out += pad;
            jsonString(v.fields_[i].first, out);
            out += ": ";
            json(v.fields_[i].second, indent + 2, out);
            out += i + 1 < v.fields_.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + '}';
        break;
    }
}

bool ValuePrinter::isScalar(const Value& v) {
    return v.type_ != Value::Type::Array && v.type_ != Value::Type::Object;
}

// A point {x, y, z} prints on one line.
bool ValuePrinter::isPoint(const Value& v) {
    // The size is tested first because the loop indexes three fields. Order counts as well: fields
    // set as z, y, x make an ordinary object.
    if (v.type_ != Value::Type::Object || v.fields_.size() != 3) return false;
    const char* names[] = {"x", "y", "z"};
    for (size_t i = 0; i < 3; ++i)
        if (v.fields_[i].first != names[i] || !isScalar(v.fields_[i].second)) return false;
    return true;
}

// An array of scalars prints on one line.
bool ValuePrinter::isFlat(const Value& v) {
    for (const Value& item : v.items_)
        if (!isScalar(item)) return false;
    return true;
}

// Text output leaves a string unquoted when it is words of letters, digits and # . _ + -
// separated by single spaces; anything else is quoted as in JSON.
bool ValuePrinter::isPlainWords(const std::string& s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '#' || c == '.' || c == '_' || c == '+' ||
                          c == '-';
        // s[i - 1] is read only when s[i] is a space, which can't be at i = 0 because a leading
        // space was rejected above. "a b" passes; "a  b" fails at its second space.
        if (!word && !(c == ' ' && s[i - 1] != ' ')) return false;
    }
    return true;
}

// An empty array counts as flat, so it is inline too. What remains for the block form in text()
// therefore has at least one child.
bool ValuePrinter::isInline(const Value& v) {
    return isScalar(v) || isPoint(v) || (v.type_ == Value::Type::Array && isFlat(v)) ||
           (v.type_ == Value::Type::Object && v.fields_.empty());
}

std::string ValuePrinter::inlineText(const Value& v) {
    switch (v.type_) {
    case Value::Type::Null:
        return "-";
    case Value::Type::Bool:
        return v.bool_ ? "yes" : "no";
    case Value::Type::Int:
        return std::to_string(v.int_);
    case Value::Type::Double:
        return number(v.double_);
    case Value::Type::String: {
        // A plain string such as "yes" or "12" prints just like the boolean or the integer; only
        // JSON keeps them apart.
        if (isPlainWords(v.string_)) return v.string_;
        std::string out;
        jsonString(v.string_, out);
        return out;
    }
    case Value::Type::Array: {
        std::string out = "[";
        for (size_t i = 0; i < v.items_.size(); ++i)
            out += (i > 0 ? ", " : "") + inlineText(v.items_[i]);
        return out + "]";
    }
    // Keys are dropped, so a point reads (1, 2, 0) and an empty object ().
    case Value::Type::Object: {
        std::string out = "(";
        for (size_t i = 0; i < v.fields_.size(); ++i)
            out += (i > 0 ? ", " : "") + inlineText(v.fields_[i].second);
        return out + ")";
    }
    }
    return "";
}

// Indented text: "key: value" lines, nested blocks indented by two, array items as "- ".
void ValuePrinter::text(const Value& v, int indent, std::string& out) {
    // The shape of `v` itself isn't tested, only that of its children: a point passed in directly
    // prints as three "key: value" lines, and an empty object or array prints nothing.
    const std::string pad(static_cast<size_t>(indent), ' ');
    if (v.type_ == Value::Type::Object) {
        for (const auto& [key, value] : v.fields_) {
            if (isInline(value)) {
                out += pad + key + ": " + inlineText(value) + "\n";
            } else {
                out += pad + key + ":\n";
                text(value, indent + 2, out);
            }
        }
    } else if (v.type_ == Value::Type::Array) {
        for (const Value& item : v.items_) {
            if (isInline(item)) {
                out += pad + "- " + inlineText(item) + "\n";
                continue;
            }
            // The item's first line shares the dash.
            std::string block;
            // The item is rendered two columns deeper, then its first indent + 2 spaces are
            // swapped for the padding and "- ", which are equally wide. At indent 2, four spaces
            // go and "  - " takes their place, so the later lines of the item still align with its
            // first key.
            text(item, indent + 2, block);
            out += pad + "- " + block.substr(static_cast<size_t>(indent) + 2);
        }
    } else {
        out += pad + inlineText(v) + "\n";
    }
}

} // namespace drwlib
