/*
 * Parses the text of an object path into a start and a list of steps, and later walks that result
 * through a scene to one object. Type and field names are checked against the component registry
 * during the parse, so a misspelt one fails before a scene is needed. The walk relies on what the
 * parse stored: a step with a null field pointer goes to a child, one with a pointer follows that
 * reference. The parse reports failure by its return value, the walk through an optional string.
 */
#include "engine/scenario/object_path.h"

#include "engine/scenario/scenario_members.h"
#include "engine/scenario/value_text.h"
#include "engine_api/component.h"
#include "engine_api/object.h"
#include "engine_api/reflect.h"
#include "engine_api/scene.h"

namespace hl {

namespace {

// Reads one name: bare characters and quoted parts, up to an unquoted '/' or '.' (or '[' when
// `stop_at_bracket`).
std::string read_name(std::string_view raw, size_t& pos, bool stop_at_bracket, std::string& name) {
    // Tells a missing name from an empty quoted one: "" moves pos by two characters and passes,
    // while the second slash in A//B leaves pos where it was and fails.
    const size_t begin = pos;
    while (pos < raw.size()) {
        char c = raw[pos];
        if (c == '/' || c == '.' || (stop_at_bracket && c == '[')) break;
        // Quoted and bare parts join into one name, so Boid" 7" reads as Boid 7.
        if (c == '"') {
            std::string part;
            std::string error = read_quoted(raw, pos, part);
            if (!error.empty()) return error;
            name += part;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == ',' || c == '[' || c == ']')
            return std::string("a name with '") + c + "' must be quoted";
        name += c;
        ++pos;
    }
    if (pos == begin) return "empty name";
    return "";
}

// Fills a step through the field `field` of component type step.name; "" or what is wrong.
std::string reference_step(PathStep& step, const std::string& field) {
    // Transform and enabled are found by these lookups too, but neither gives a reference, so the
    // kind test below turns them away.
    step.info = scenario_component(step.name);
    if (!step.info) return "unknown component type " + quote_text(step.name);
    step.field = scenario_field(*step.info, field);
    if (!step.field) return step.name + " has no field " + quote_text(field);
    if (step.field->type.kind != ValueKind::Object && step.field->type.kind != ValueKind::Component)
        return step.name + "." + field + " is not a reference field (it holds " +
               step.field->type.describe() + ")";
    return "";
}

}  // namespace

std::string parse_object_path(std::string_view raw, ObjectPath& out) {
    // Drops what an earlier parse left, so out can be reused; after an error it holds just what
    // was read up to that point.
    out = ObjectPath{};
    out.text = std::string(raw);
    if (raw.empty()) return "empty object path";
    size_t pos = 0;
    std::string error;
    if (raw[0] == '@' || raw[0] == '#') {
        out.start = raw[0] == '@' ? ObjectPath::Start::Type : ObjectPath::Start::Tag;
        ++pos;
        // Only a tag takes an index, so a bracket ends the name after '#' but is an error in
        // @Type[0].
        error = read_name(raw, pos, out.start == ObjectPath::Start::Tag, out.first);
        if (!error.empty()) return error + " in \"" + out.text + "\"";
        if (out.start == ObjectPath::Start::Type && !Registry::instance().find(out.first))
            return "unknown component type \"" + out.first + "\"";
        if (pos < raw.size() && raw[pos] == '[') {
            // With no closing bracket, digits comes out empty and is refused below. The limit of
            // nine digits keeps std::stoul within range.
            size_t close = raw.find(']', pos);
            std::string_view digits =
                raw.substr(pos + 1, close == std::string_view::npos ? 0 : close - pos - 1);
            if (close == std::string_view::npos || digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                return "expected an index like [0] after #" + out.first + " in \"" + out.text + "\"";
            out.index = std::stoul(std::string(digits));
            pos = close + 1;
        }
    } else {
        error = read_name(raw, pos, false, out.first);
        if (!error.empty()) return error + " in \"" + out.text + "\"";
    }
    // Names end at '/', '.' or the end of the text, so a different character can stand here only
    // after an index, as in #Tag[0]x.
    while (pos < raw.size()) {
        const char separator = raw[pos++];
        if (separator != '/' && separator != '.')
            return "unexpected '" + std::string(1, separator) + "' in \"" + out.text + "\"";
        PathStep step;
        error = read_name(raw, pos, false, step.name);
        if (!error.empty()) return error + " in \"" + out.text + "\"";
        // A dot takes two names: in P.C.field/B the first step holds C with its field, the second
        // the child B.
        if (separator == '.') {
            std::string field;
            if (pos >= raw.size() || raw[pos] != '.')
                return "expected ." + step.name + ".field (a reference field) in \"" + out.text + "\"";
            ++pos;
            error = read_name(raw, pos, false, field);
            if (!error.empty()) return error + " in \"" + out.text + "\"";
            error = reference_step(step, field);
            if (!error.empty()) return error;
        }
        out.steps.push_back(std::move(step));
    }
    return "";
}

GameObject* resolve_object_path(const ObjectPath& path, const Scene& scene, std::string* why) {
    auto fail = [&](std::string reason) -> GameObject* {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    GameObject* object = nullptr;
    switch (path.start) {
        case ObjectPath::Start::Name:
            object = scene.find_any(path.first);
            if (!object) return fail("no object named " + quote_text(path.first));
            break;
        case ObjectPath::Start::Type:
            for (GameObject* o : scene.ordered())
                if (o->get_component(path.first)) {
                    object = o;
                    break;
                }
            if (!object) return fail("no object carries a " + path.first + " component");
            break;
        case ObjectPath::Start::Tag: {
            std::vector<GameObject*> tagged = scene.find_all_with_tag(path.first);
            // Indexes count from 0, so with two tagged objects #Tag[2] fails and the message gives
            // the number 2.
            if (path.index >= tagged.size())
                return fail(std::to_string(tagged.size()) + " object(s) active in the scene have tag " +
                            quote_text(path.first) + ", none at index " + std::to_string(path.index));
            object = tagged[path.index];
            break;
        }
    }
    // object is non-null at the start of each step, because a start or step that finds nothing has
    // already returned.
    for (const PathStep& step : path.steps) {
        if (!step.field) {
            GameObject* child = object->find_child(step.name);
            if (!child) return fail(object->path() + " has no child named " + quote_text(step.name));
            object = child;
            continue;
        }
        const void* owner = member_owner(*object, *step.info);
        if (!owner) return fail(object->path() + " has no " + step.name + " component");
        const Value v = step.field->get(owner);
        // A component reference leads to the object that carries the component. An unset reference
        // of either kind ends as null and is reported below by its field name.
        GameObject* next = v.kind == ValueKind::Object ? v.object.get()
                           : v.component               ? &v.component.get()->object()
                                                       : nullptr;
        if (!next)
            return fail(object->path() + "." + step.name + "." + step.field->name + " is unset (none)");
        object = next;
    }
    return object;
}

}  // namespace hl
