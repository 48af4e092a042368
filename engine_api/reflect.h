// The component registry: each component type registers its name, its public fields and its public
// operations (at most one argument) in one place, so that scene files, button bindings and the scenario
// runner can reach them by name.
//
//     HL_REGISTER_COMPONENT(GameControll) {
//         b.field("estado", &GameControll::estado);
//         b.op("setEstadoPause", &GameControll::setEstadoPause);
//     }
//
// Enumerations used in fields declare their names next to the enum with HL_ENUM; records (plain
// structures used in fields) with HL_RECORD.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/value.h"

namespace hl {

struct EnumDesc {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
    const std::pair<std::string, int>* by_name(const std::string& n) const;
    const std::pair<std::string, int>* by_number(int v) const;
};

struct RecordDesc;

// The declared type of a field, an operation argument or a result.
struct TypeDesc {
    TypeDesc(ValueKind k = ValueKind::None) : kind(k) {}  // NOLINT: a kind reads as its type
    ValueKind kind;
    const EnumDesc* enumeration = nullptr;    // Enum
    const RecordDesc* record = nullptr;       // Record
    std::shared_ptr<const TypeDesc> element;  // List
    // Component: the registered name of the referenced type. It is read through the type's registration,
    // so a field may refer to a type that registers after its owner's; "" until that type registers.
    const std::string& component_type() const;
    const std::string* component_name = nullptr;  // Component: where component_type() reads the name
    std::string describe() const;                 // "int", "list of Vec3", "GameState", ...
};

struct FieldDesc {
    std::string name;
    TypeDesc type;
    std::function<Value(const void* owner)> get;
    std::function<void(void* owner, const Value&)> set;  // the value has been checked against `type`
};

struct RecordDesc {
    std::string name;
    std::vector<FieldDesc> fields;
    std::function<Value()> make_default;
};

struct OpDesc {
    std::string name;
    bool has_arg = false;
    TypeDesc arg;
    TypeDesc result;  // kind None when the operation returns nothing
    std::function<Value(Component& self, const Value* arg)> call;
};

// The per-frame notices, as bits of ComponentInfo::frame_notices.
namespace frame_notice {
constexpr uint8_t kPhysicsStep = 1, kUpdate = 2, kLateUpdate = 4, kGui = 8;
constexpr uint8_t kAll = kPhysicsStep | kUpdate | kLateUpdate | kGui;
}  // namespace frame_notice

struct ComponentInfo {
    std::string name;
    uint32_t id = 0;             // 1, 2, ... in registration order (0 before registration)
    bool hears_contacts = true;  // the type overrides a contact notice (physics skips the others)
    // The per-frame notices the type overrides (frame_notice bits); the frame loop skips the others.
    uint8_t frame_notices = frame_notice::kAll;
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::vector<FieldDesc> fields;
    std::vector<OpDesc> ops;
    const FieldDesc* field(const std::string& n) const;
    const OpDesc* op(const std::string& n) const;
};

class Registry {
public:
    static Registry& instance();
    void add(std::unique_ptr<ComponentInfo> info, std::type_index type);
    const ComponentInfo* find(const std::string& name) const;
    const ComponentInfo* find_by_type(std::type_index type) const;
    std::vector<const ComponentInfo*> all() const;
    // "" when every component reference declared by a registered type (fields, operation arguments and
    // results, inside lists and records) names a registered component type, else which ones do not.
    std::string unresolved_references() const;

private:
    std::vector<std::unique_ptr<ComponentInfo>> infos_;
    std::vector<std::type_index> types_;  // parallel to infos_
};

// Checks that `v` fits `type`, converting where the reading is unambiguous (an Int into a Float field,
// an enumeration name or number into an Enum). Returns "" on success, else what was expected.
std::string coerce(const TypeDesc& type, Value& v);

// ---- mapping C++ types onto values ----

template <class E>
struct EnumInfo;  // specialised by HL_ENUM
template <class R>
struct RecordInfo;  // specialised by HL_RECORD

template <class T, class = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
    static TypeDesc type() { return {ValueKind::Bool}; }
    static Value to(bool b) { return Value::of_bool(b); }
    static bool from(const Value& v) { return v.boolean; }
};
template <>
struct ValueTraits<int> {
    static TypeDesc type() { return {ValueKind::Int}; }
    static Value to(int i) { return Value::of_int(i); }
    static int from(const Value& v) { return static_cast<int>(v.number); }
};
template <>
struct ValueTraits<float> {
    static TypeDesc type() { return {ValueKind::Float}; }
    static Value to(float f) { return Value::of_float(f); }
    static float from(const Value& v) { return static_cast<float>(v.real); }
};
template <>
struct ValueTraits<double> {
    static TypeDesc type() { return {ValueKind::Float}; }
    static Value to(double f) { return Value::of_float(f); }
    static double from(const Value& v) { return v.real; }
};
template <>
struct ValueTraits<std::string> {
    static TypeDesc type() { return {ValueKind::String}; }
    static Value to(const std::string& s) { return Value::of_string(s); }
    static std::string from(const Value& v) { return v.text; }
};
template <>
struct ValueTraits<Vec3> {
    static TypeDesc type() { return {ValueKind::Vec3}; }
    static Value to(Vec3 x) { return Value::of_vec(x); }
    static Vec3 from(const Value& v) { return v.vec; }
};
template <>
struct ValueTraits<Color> {
    static TypeDesc type() { return {ValueKind::Color}; }
    static Value to(Color c) { return Value::of_color(c); }
    static Color from(const Value& v) { return v.color; }
};
template <>
struct ValueTraits<Quat> {
    static TypeDesc type() { return {ValueKind::Quat}; }
    static Value to(Quat q) { return Value::of_quat(q); }
    static Quat from(const Value& v) { return v.quat; }
};
template <>
struct ValueTraits<ObjectRef> {
    static TypeDesc type() { return {ValueKind::Object}; }
    static Value to(const ObjectRef& o) { return Value::of_object(o); }
    static ObjectRef from(const Value& v) { return v.object; }
};
template <>
struct ValueTraits<CallList> {
    static TypeDesc type() { return {ValueKind::Calls}; }
    static Value to(const CallList& c) {
        Value v;
        v.kind = ValueKind::Calls;
        v.calls = c;
        return v;
    }
    static CallList from(const Value& v) { return v.calls; }
};
template <class C>
struct ValueTraits<Ref<C>> {
    static TypeDesc type();  // defined below, needs the component's registered name
    static Value to(const Ref<C>& r) { return Value::of_component(r.untyped()); }
    static Ref<C> from(const Value& v) { return Ref<C>(dynamic_cast<C*>(v.component.get())); }
};
template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static TypeDesc type() {
        TypeDesc t{ValueKind::Enum};
        t.enumeration = &EnumInfo<E>::desc();
        return t;
    }
    static Value to(E e) {
        Value v;
        v.kind = ValueKind::Enum;
        v.number = static_cast<int64_t>(e);
        v.text = EnumInfo<E>::desc().name;
        return v;
    }
    static E from(const Value& v) { return static_cast<E>(v.number); }
};
template <class T>
struct ValueTraits<std::vector<T>> {
    static TypeDesc type() {
        TypeDesc t{ValueKind::List};
        t.element = std::make_shared<TypeDesc>(ValueTraits<T>::type());
        return t;
    }
    static Value to(const std::vector<T>& list) {
        Value v;
        v.kind = ValueKind::List;
        for (const auto& x : list) v.items.push_back(ValueTraits<T>::to(x));
        return v;
    }
    static std::vector<T> from(const Value& v) {
        std::vector<T> out;
        for (const auto& x : v.items) out.push_back(ValueTraits<T>::from(x));
        return out;
    }
};

// Types that carry a RecordInfo specialisation map onto records.
template <class R>
struct ValueTraits<R, std::void_t<decltype(RecordInfo<R>::desc())>> {
    static TypeDesc type() {
        TypeDesc t{ValueKind::Record};
        t.record = &RecordInfo<R>::desc();
        return t;
    }
    static Value to(const R& r) {
        Value v;
        v.kind = ValueKind::Record;
        for (const auto& f : RecordInfo<R>::desc().fields) v.fields.emplace_back(f.name, f.get(&r));
        return v;
    }
    static R from(const Value& v) {
        R r{};
        for (const auto& f : RecordInfo<R>::desc().fields)
            for (const auto& [name, value] : v.fields)
                if (name == f.name) f.set(&r, value);
        return r;
    }
};

template <class T>
FieldDesc make_field(const std::string& name, auto T::*member) {
    using M = std::remove_cvref_t<decltype(std::declval<T&>().*member)>;
    FieldDesc f;
    f.name = name;
    f.type = ValueTraits<M>::type();
    f.get = [member](const void* o) { return ValueTraits<M>::to(static_cast<const T*>(o)->*member); };
    f.set = [member](void* o, const Value& v) { static_cast<T*>(o)->*member = ValueTraits<M>::from(v); };
    return f;
}

// Component type name by C++ type, filled in at registration.
template <class C>
struct ComponentName {
    // A function-local static, so that registration from any static initialiser finds it constructed.
    static std::string& name() {
        static std::string n;
        return n;
    }
};

template <class C>
TypeDesc ValueTraits<Ref<C>>::type() {
    TypeDesc t{ValueKind::Component};
    t.component_name = &ComponentName<C>::name();
    return t;
}

template <class... A>
struct FirstArg {
    using type = void;
};
template <class A>
struct FirstArg<A> {
    using type = std::remove_cvref_t<A>;
};

template <class T>
class ComponentBuilder {
public:
    explicit ComponentBuilder(ComponentInfo& info) : info_(info) {}

    template <class M>
    ComponentBuilder& field(const std::string& name, M T::*member) {
        info_.fields.push_back(make_field<T>(name, member));
        return *this;
    }

    // A class-wide value shared by every instance of the type: scene files and scenarios read and write
    // `variable` itself, whichever instance they name.
    template <class M>
    ComponentBuilder& shared_field(const std::string& name, M* variable) {
        FieldDesc f;
        f.name = name;
        f.type = ValueTraits<M>::type();
        f.get = [variable](const void*) { return ValueTraits<M>::to(*variable); };
        f.set = [variable](void*, const Value& v) { *variable = ValueTraits<M>::from(v); };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class R, class... A>
    ComponentBuilder& op(const std::string& name, R (T::*fn)(A...)) {
        return add_op<R, A...>(name, fn);
    }
    template <class R, class... A>
    ComponentBuilder& op(const std::string& name, R (T::*fn)(A...) const) {
        return add_op<R, A...>(name, fn);
    }

private:
    template <class R, class... A, class F>
    ComponentBuilder& add_op(const std::string& name, F fn) {
        static_assert(sizeof...(A) <= 1, "operations take at most one argument");
        using Result = std::remove_cvref_t<R>;
        OpDesc d;
        d.name = name;
        if constexpr (!std::is_void_v<R>) d.result = ValueTraits<Result>::type();
        if constexpr (sizeof...(A) == 1) {
            using Arg = typename FirstArg<A...>::type;
            d.has_arg = true;
            d.arg = ValueTraits<Arg>::type();
            d.call = [fn](Component& self, const Value* arg) -> Value {
                T& t = static_cast<T&>(self);
                if constexpr (std::is_void_v<R>) {
                    std::invoke(fn, t, ValueTraits<Arg>::from(*arg));
                    return {};
                } else {
                    return ValueTraits<Result>::to(std::invoke(fn, t, ValueTraits<Arg>::from(*arg)));
                }
            };
        } else {
            d.call = [fn](Component& self, const Value*) -> Value {
                T& t = static_cast<T&>(self);
                if constexpr (std::is_void_v<R>) {
                    std::invoke(fn, t);
                    return {};
                } else {
                    return ValueTraits<Result>::to(std::invoke(fn, t));
                }
            };
        }
        info_.ops.push_back(std::move(d));
        return *this;
    }

    ComponentInfo& info_;
};

namespace detail {
template <class T>
struct AutoRegister {
    AutoRegister(const char* name, void (*describe)(ComponentBuilder<T>&)) {
        auto info = std::make_unique<ComponentInfo>();
        info->name = name;
        info->create = [] { return std::make_unique<T>(); };
        info->clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
        ComponentName<T>::name() = name;
        using Notice = void (Component::*)(Volume&);
        info->hears_contacts = !std::is_same_v<decltype(&T::on_trigger_enter), Notice> ||
                               !std::is_same_v<decltype(&T::on_trigger_stay), Notice> ||
                               !std::is_same_v<decltype(&T::on_trigger_exit), Notice> ||
                               !std::is_same_v<decltype(&T::on_touch_start), Notice> ||
                               !std::is_same_v<decltype(&T::on_touch_end), Notice>;
        using Step = void (Component::*)();
        info->frame_notices = static_cast<uint8_t>(
            (std::is_same_v<decltype(&T::on_physics_step), Step> ? 0 : frame_notice::kPhysicsStep) |
            (std::is_same_v<decltype(&T::on_update), Step> ? 0 : frame_notice::kUpdate) |
            (std::is_same_v<decltype(&T::on_late_update), Step> ? 0 : frame_notice::kLateUpdate) |
            (std::is_same_v<decltype(&T::on_gui), Step> ? 0 : frame_notice::kGui));
        ComponentBuilder<T> b(*info);
        describe(b);
        Registry::instance().add(std::move(info), std::type_index(typeid(T)));
    }
};
}  // namespace detail

}  // namespace hl

// Registers component type T under its own name; the block that follows describes fields and operations
// through the builder `b`.
#define HL_REGISTER_COMPONENT(T)                                                \
    static void hl_describe_##T(::hl::ComponentBuilder<T>& b);                  \
    static ::hl::detail::AutoRegister<T> hl_register_##T(#T, &hl_describe_##T); \
    static void hl_describe_##T([[maybe_unused]] ::hl::ComponentBuilder<T>& b)

// Declares the names of enumeration E: HL_ENUM(GameControll::GameState, {"Start", 0}, {"Running", 1})
#define HL_ENUM(E, ...)                                       \
    template <>                                               \
    struct hl::EnumInfo<E> {                                  \
        static const ::hl::EnumDesc& desc() {                 \
            static const ::hl::EnumDesc d{#E, {__VA_ARGS__}}; \
            return d;                                         \
        }                                                     \
    }

// Declares record R with its fields: HL_RECORD(ManifType, hl::make_field<ManifType>("prefab",
// &ManifType::prefab))
#define HL_RECORD(R, ...)                                                         \
    template <>                                                                   \
    struct hl::RecordInfo<R> {                                                    \
        static const ::hl::RecordDesc& desc() {                                   \
            static const ::hl::RecordDesc d{                                      \
                #R, {__VA_ARGS__}, [] { return ::hl::ValueTraits<R>::to(R{}); }}; \
            return d;                                                             \
        }                                                                         \
    }
