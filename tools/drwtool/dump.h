// What a loaded drawing holds, read back through the vector kernel: layers with their
// descriptions and every object with all its fields, as a tree that prints as indented text
// for people or as JSON for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vector_kernel.h"

namespace drwtool {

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
    const std::vector<std::pair<std::string, Value>>& fields() const { return fields_; }
    const std::vector<Value>& items() const { return items_; }
    const Value* find(const std::string& key) const;
    int64_t asInt() const { return int_; }
    const std::string& asString() const { return string_; }

    std::string json() const;
    std::string text() const;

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

// The vector kernel's name of an object kind ("line", "polydraw path" ...); "kind N" for
// kinds it does not define.
std::string kindName(uint32_t kind);

// Layers and objects of `vector` in the kernel's order: {drawingWord, layers: [{index,
// number, name, primaryAttribute, secondaryAttribute, objects: [{index, kind, ...}]}]}.
// `withFields` false leaves out every object field but index and kind. Returns 1 or the
// first failing kernel status.
int32_t describeDrawing(VectorHandle* vector, bool withFields, Value& out);

// UTF-16 (zero-terminated) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8(const char16_t* text);

} // namespace drwtool
