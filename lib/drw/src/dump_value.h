// Small values of a drawing's description (a pen, a point, a font ...) and how they print,
// as JSON or as indented text. The description as a whole is streamed (dump.cpp); only
// these pieces, whose size does not depend on the drawing, are built as values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace drwlib {

class Value {
  public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };

    Value() = default;
    static Value boolean(bool b);
    static Value integer(int64_t i);
    static Value number(double d);
    static Value string(std::string s);
    static Value array();
    static Value object();

    // Adds a field to an object, in order; returns the object.
    Value& set(std::string key, Value value);
    // Appends to an array; returns the array.
    Value& push(Value value);

    Type type() const { return type_; }

  private:
    Type type_ = Type::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> fields_;

    friend struct ValuePrinter;
};

// Printing, as the streamed description uses it.
struct ValuePrinter {
    // JSON of `v` whose first line continues a line and whose further lines are indented by
    // `indent` (as a field value at that indent).
    static void json(const Value& v, int indent, std::string& out);
    static void jsonString(const std::string& s, std::string& out);
    // Whether the value prints on the line of its key in text.
    static bool isInline(const Value& v);
    static std::string inlineText(const Value& v);
    // Indented text of a block value (an object or an array) at `indent`.
    static void text(const Value& v, int indent, std::string& out);
    // Doubles in their shortest form that reads back exactly.
    static std::string number(double d);
    static bool isScalar(const Value& v);

  private:
    static bool isPoint(const Value& v);
    static bool isFlat(const Value& v);
    static bool isPlainWords(const std::string& s);
};

} // namespace drwlib
