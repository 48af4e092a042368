/*
 * Describes component fields at run time through tagged values, type descriptors that can name
 * themselves in messages, and a registry that finds component descriptions by name or C++ type.
 * Loosely typed input goes through coerce, which rewrites a Value in place to the kind a TypeDesc
 * asks for and returns an error text, empty on success. Descriptors nest through lists and
 * records, so describe, coerce and the check for unresolved references all recurse. Components may
 * refer to types that register later, so that check belongs after registration has finished.
 */
#include <cmath>
#include <utility>

#include "engine_api/reflect.h"
#include "engine_api/value.h"

namespace hl {

const char* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::None:
            return "nothing";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Int:
            return "int";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "text";
        case ValueKind::Vec3:
            return "vector";
        case ValueKind::Color:
            return "colour";
        case ValueKind::Quat:
            return "rotation";
        case ValueKind::Enum:
            return "enumeration";
        case ValueKind::Object:
            return "object reference";
        case ValueKind::Component:
            return "component reference";
        case ValueKind::List:
            return "list";
        case ValueKind::Record:
            return "record";
        case ValueKind::Calls:
            return "list of calls";
    }
    return "?";
}

namespace {
// A value of `kind` whose payload member is set to `payload`.
template <class M, class P>
Value make_value(ValueKind kind, M Value::*member, P&& payload) {
    // Only the payload that belongs to the kind is set; the others keep their defaults, so readers
    // must pick the member by kind.
    Value v;
    v.kind = kind;
    v.*member = std::forward<P>(payload);
    return v;
}
}  // namespace

Value Value::of_bool(bool b) {
    return make_value(ValueKind::Bool, &Value::boolean, b);
}
Value Value::of_int(int64_t i) {
    return make_value(ValueKind::Int, &Value::number, i);
}
Value Value::of_float(double f) {
    return make_value(ValueKind::Float, &Value::real, f);
}
Value Value::of_string(std::string s) {
    return make_value(ValueKind::String, &Value::text, std::move(s));
}
Value Value::of_vec(Vec3 x) {
    return make_value(ValueKind::Vec3, &Value::vec, x);
}
Value Value::of_color(Color c) {
    return make_value(ValueKind::Color, &Value::color, c);
}
Value Value::of_quat(Quat q) {
    return make_value(ValueKind::Quat, &Value::quat, q);
}
Value Value::of_object(ObjectRef o) {
    return make_value(ValueKind::Object, &Value::object, o);
}
Value Value::of_component(ComponentRef c) {
    return make_value(ValueKind::Component, &Value::component, c);
}

// An exact, case-sensitive match. The result points into `values`, so it is good only while that
// list is unchanged.
const std::pair<std::string, int>* EnumDesc::by_name(const std::string& n) const {
    for (auto& p : values)
        if (p.first == n) return &p;
    return nullptr;
}
// If two names share a number, the one listed first wins: with A = 1 and B = 1, B reads as 1 but 1
// reads back as A.
const std::pair<std::string, int>* EnumDesc::by_number(int v) const {
    for (auto& p : values)
        if (p.second == v) return &p;
    return nullptr;
}

std::string TypeDesc::describe() const {
    switch (kind) {
        case ValueKind::Enum: {
            std::string s = enumeration->name + " (";
            // Gives the enum's name and its choices, as in "Mode (Off, On)", so an error message
            // shows what would have been accepted.
            for (size_t i = 0; i < enumeration->values.size(); ++i)
                s += (i ? ", " : "") + enumeration->values[i].first;
            return s + ")";
        }
        case ValueKind::Record:
            return "record " + record->name;
        case ValueKind::List:
            return "list of " + (element ? element->describe() : std::string("?"));
        case ValueKind::Component:
            return component_type().empty() ? "component reference" : "reference to a " + component_type();
        default:
            return kind_name(kind);
    }
}

// Returns a reference, so the empty case needs a string that outlives the call; hence the static.
// Callers take empty to mean that the type has not registered.
const std::string& TypeDesc::component_type() const {
    static const std::string none;
    return component_name ? *component_name : none;
}

const FieldDesc* ComponentInfo::field(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const OpDesc* ComponentInfo::op(const std::string& n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

Registry& Registry::instance() {
    // Built on first use, so registration that runs during static initialisation does not depend
    // on the order in which files are initialised.
    static Registry r;
    return r;
}
void Registry::add(std::unique_ptr<ComponentInfo> info, std::type_index type) {
    // Ids start at 1 and follow registration order. Scene::refresh_indexes takes 0 as unregistered
    // and uses the id as an array index, so ids must stay small and dense.
    info->id = static_cast<uint32_t>(infos_.size() + 1);
    infos_.push_back(std::move(info));
    // types_ runs parallel to infos_: find_by_type uses a position in one to read the other, so
    // both must grow together.
    types_.push_back(type);
}
const ComponentInfo* Registry::find(const std::string& name) const {
    for (auto& i : infos_)
        if (i->name == name) return i.get();
    return nullptr;
}
const ComponentInfo* Registry::find_by_type(std::type_index type) const {
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i] == type) return infos_[i].get();
    return nullptr;
}
std::vector<const ComponentInfo*> Registry::all() const {
    std::vector<const ComponentInfo*> out;
    for (auto& i : infos_) out.push_back(i.get());
    return out;
}

namespace {
// Appends to `out` each component reference in `type` whose type has not registered, as `where`.
void find_unresolved(const TypeDesc& type, const std::string& where, std::string& out) {
    if (type.kind == ValueKind::Component && type.component_type().empty())
        out += (out.empty() ? "" : ", ") + where;
    // The path grows on the way down, so a list field `targets` of a component Door is reported as
    // "Door.targets[]". The recursion relies on record types not containing themselves.
    if (type.element) find_unresolved(*type.element, where + "[]", out);
    if (type.record)
        for (const FieldDesc& f : type.record->fields) find_unresolved(f.type, where + "." + f.name, out);
}
}  // namespace

// Returns the paths joined by commas, or an empty string when each component reference has a
// registered type. Operation arguments and results are searched as well as fields.
std::string Registry::unresolved_references() const {
    std::string out;
    for (const auto& info : infos_) {
        for (const FieldDesc& f : info->fields) find_unresolved(f.type, info->name + "." + f.name, out);
        for (const OpDesc& op : info->ops) {
            find_unresolved(op.arg, info->name + "." + op.name + "(argument)", out);
            find_unresolved(op.result, info->name + "." + op.name + "(result)", out);
        }
    }
    return out;
}

// On failure v may be partly converted, since list items and record fields are changed in place
// before a later one fails. Callers should drop the value when the message is not empty.
std::string coerce(const TypeDesc& type, Value& v) {
    // Built before any conversion, so it names the kind that came in.
    const std::string expected = "expected " + type.describe() + ", found " + kind_name(v.kind);
    switch (type.kind) {
        case ValueKind::Float:
            if (v.kind == ValueKind::Int) {
                v.real = static_cast<double>(v.number);
                v.kind = ValueKind::Float;
            }
            return v.kind == ValueKind::Float ? "" : expected;
        case ValueKind::Int:
            // Only whole numbers convert: 3.0 becomes 3, while 3.5 stays a Float and is refused
            // below. NaN fails the floor comparison and infinity fails the size limit, so neither
            // reaches the cast.
            if (v.kind == ValueKind::Float && v.real == std::floor(v.real) &&
                std::fabs(v.real) < 2147483648.0) {
                v.number = static_cast<int64_t>(v.real);
                v.kind = ValueKind::Int;
            }
            if (v.kind != ValueKind::Int) return expected;
            // Value stores 64 bits but an Int field takes 32, so 2147483648 is refused here with
            // the number in the message.
            if (v.number < INT32_MIN || v.number > INT32_MAX)
                return "expected a 32-bit int, found " + std::to_string(v.number);
            return "";
        case ValueKind::Enum: {
            const EnumDesc& e = *type.enumeration;
            const std::pair<std::string, int>* p = nullptr;
            if (v.kind == ValueKind::String) p = e.by_name(v.text);
            // A value that is already an Enum is looked up again by number, so coercing it a
            // second time changes nothing.
            if (v.kind == ValueKind::Int || v.kind == ValueKind::Enum)
                p = e.by_number(static_cast<int>(v.number));
            if (!p) {
                std::string found =
                    v.kind == ValueKind::String ? "\"" + v.text + "\"" : std::to_string(v.number);
                return "expected " + type.describe() + ", found " + found;
            }
            v.kind = ValueKind::Enum;
            v.number = p->second;
            // text now holds the enum type's name, not the chosen entry's; by_number gives the
            // entry's name back.
            v.text = e.name;
            return "";
        }
        case ValueKind::Quat:
            if (v.kind == ValueKind::Vec3) {  // Euler angles in degrees
                v.quat = Quat::euler(v.vec);
                v.kind = ValueKind::Quat;
            }
            return v.kind == ValueKind::Quat ? "" : expected;
        case ValueKind::Color:
            return v.kind == ValueKind::Color ? "" : expected;
        case ValueKind::List:
            if (v.kind != ValueKind::List) return expected;
            for (size_t i = 0; i < v.items.size(); ++i) {
                std::string e = coerce(*type.element, v.items[i]);
                // Each level puts its place in front, so nested errors read like `item 2: field
                // "x": expected ...`. Items count from 0.
                if (!e.empty()) return "item " + std::to_string(i) + ": " + e;
            }
            return "";
        case ValueKind::Record: {
            if (v.kind != ValueKind::Record) return expected;
            // Starting from the defaults fills in whatever the input left out: with defaults a = 1
            // and b = 0, an input of only b = 2 gives a = 1 and b = 2.
            Value full = type.record->make_default();
            for (auto& [name, x] : v.fields) {
                const FieldDesc* f = nullptr;
                for (auto& rf : type.record->fields)
                    if (rf.name == name) f = &rf;
                // An unknown name is an error rather than ignored, so a misspelt field does not
                // silently leave the default in place.
                if (!f) return "record " + type.record->name + " has no field \"" + name + "\"";
                std::string e = coerce(f->type, x);
                if (!e.empty()) return "field \"" + name + "\": " + e;
                for (auto& [fname, fx] : full.fields)
                    if (fname == name) fx = x;
            }
            v = full;
            return "";
        }
        case ValueKind::Object:
            // `none` reads as an unset reference.
            if (v.kind == ValueKind::None) {
                v.kind = ValueKind::Object;
                return "";
            }
            return v.kind == ValueKind::Object ? "" : expected;
        case ValueKind::Component:
            if (v.kind == ValueKind::None) {
                v.kind = ValueKind::Component;
                return "";
            }
            return v.kind == ValueKind::Component ? "" : expected;
        default:
            return v.kind == type.kind ? "" : expected;
    }
}

}  // namespace hl
