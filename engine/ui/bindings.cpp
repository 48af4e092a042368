// Button bindings: the calls a scene file writes on a button's click or a slider's or toggle's change.
#include "engine_api/engine.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/ui.h"

namespace hl {

namespace {

// The argument a call passes: the one written in the scene file, else the changed value.
bool argument_for(const BoundCall& call, const Value* value, Value& out) {
    if (!call.args.empty()) {
        out = call.args.front();
        return true;
    }
    if (value) {
        out = *value;
        return true;
    }
    return false;
}

std::string invoke_one(const BoundCall& call, const Value* value) {
    GameObject* target = call.target.get();
    std::string what = (call.component.empty() ? "" : call.component + ".") + call.operation;
    if (!target) return what + ": the target object is gone";
    what = target->path() + " " + what;

    Value arg;
    bool have_arg = argument_for(call, value, arg);
    if (call.component.empty()) {
        if (call.operation != "SetActive") return what + ": unknown object operation (expected SetActive)";
        if (!have_arg) return what + " needs a bool argument";
        std::string error = coerce(TypeDesc(ValueKind::Bool), arg);
        if (!error.empty()) return what + ": " + error;
        target->set_active(arg.boolean);
        return "";
    }

    Component* component = target->get_component(call.component);
    if (!component) return what + ": the object carries no " + call.component;
    const ComponentInfo* info = Registry::instance().find(call.component);
    const OpDesc* op = info ? info->op(call.operation) : nullptr;
    if (!op) return what + ": " + call.component + " has no such operation";
    if (op->has_arg) {
        if (!have_arg) return what + " needs an argument (" + op->arg.describe() + ")";
        std::string error = coerce(op->arg, arg);
        if (!error.empty()) return what + ": " + error;
        op->call(*component, &arg);
    } else {
        op->call(*component, nullptr);
    }
    return "";
}

}  // namespace

std::string invoke(const CallList& calls, Engine& engine, const Value* value) {
    (void)engine;
    // A call may remove the component that owns the list; run a copy.
    const CallList copy = calls;
    std::string first;
    for (const BoundCall& call : copy) {
        std::string error = invoke_one(call, value);
        if (error.empty()) continue;
        log_line("binding skipped: " + error);
        if (first.empty()) first = error;
    }
    return first;
}

}  // namespace hl
