// Values that cross the boundary between components and their readers: scene files, button bindings
// and the scenario runner read and write public fields and call public operations through them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_api/handle.h"
#include "engine_api/math.h"

namespace hl {

enum class ValueKind {
    None,  // no value (an operation without a result, or an unset optional argument)
    Bool,
    Int,
    Float,
    String,
    Vec3,
    Color,
    Quat,
    Enum,       // integer with names, `number` holds the value
    Object,     // reference to a scene object or template
    Component,  // reference to a component
    List,
    Record,  // named fields, in declaration order
    Calls,   // a list of bound calls (button bindings)
};

const char* kind_name(ValueKind kind);

struct Value;
struct RecordField;

// One bound call: on `target`, either an object operation (component empty) or a component operation,
// with at most one argument.
struct BoundCall {
    ObjectRef target;
    std::string component;  // component type name; empty for an object operation
    std::string operation;
    std::vector<Value> args;  // zero or one
};
using CallList = std::vector<BoundCall>;

struct Value {
    ValueKind kind = ValueKind::None;
    bool boolean = false;
    int64_t number = 0;  // Int and Enum
    double real = 0;     // Float
    std::string text;    // String; enumeration type name for Enum
    Vec3 vec;
    Color color;
    Quat quat;
    ObjectRef object;
    ComponentRef component;
    std::vector<Value> items;         // List
    std::vector<RecordField> fields;  // Record
    CallList calls;                   // Calls

    static Value of_bool(bool b);
    static Value of_int(int64_t i);
    static Value of_float(double f);
    static Value of_string(std::string s);
    static Value of_vec(Vec3 v);
    static Value of_color(Color c);
    static Value of_quat(Quat q);
    static Value of_object(ObjectRef o);
    static Value of_component(ComponentRef c);
};

// One named field of a Record value: a name and its value, read as `first` and `second` (or through a
// structured binding) like a pair. A plain struct rather than std::pair, since a Value holds a list of
// them and std::pair may not be instantiated with a type that is still being defined.
struct RecordField {
    std::string first;
    Value second;

    RecordField() = default;
    RecordField(std::string name, Value value) : first(std::move(name)), second(std::move(value)) {}
};

}  // namespace hl
