/*
 * Turns a scene's JSON file into objects, components and field values in a Scene, and finds scene
 * files by name or path. A load runs in fixed steps: parse, gather the templates of the included
 * files and then of the scene itself, measure what they expand to, build the templates, build the
 * objects, and last set the component fields. Fields wait in a queue because a reference may name
 * an object that is built later. Ids live in scopes, one per template copy, so two copies can use
 * the same ids. Failures inside the loader travel as LoadError and reach the caller of
 * load_scene_file as message text.
 */
#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/access.h"
#include "engine/platform/json_text.h"
#include "engine/render/mesh_data.h"
#include "engine_api/reflect.h"

#ifndef HOLDLINE_GENERATED_DIR
#define HOLDLINE_GENERATED_DIR ""
#endif

namespace hl {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Thrown inside the loader only; load_scene_file turns it into the returned message.
struct LoadError {
    // Starts with the file's name, so the catch sites pass it on unchanged. The struct is not a
    // std::exception, which is why load_scene_file has a catch clause of its own for it.
    std::string message;
};

// The parser keeps 3 and 3.0 apart, so the first is reported as "int" and the second as "float";
// signed and unsigned integers share one word.
const char* json_kind(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "bool";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "int";
        case json::value_t::number_float:
            return "float";
        case json::value_t::string:
            return "text";
        case json::value_t::array:
            return "array";
        case json::value_t::object:
            return "object";
        default:
            return "value";
    }
}

// Reads a whole regular file (a directory, a FIFO or a device named *.json is refused, never opened).
bool read_regular_file(const std::string& file, std::string& text, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = file + ": cannot be read: " + (fs::exists(file, ec) ? "not a regular file" : "no such file");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    if (in) buffer << in.rdbuf();
    // Looks at the file stream and not at the buffer: inserting an empty stream buffer sets
    // failbit on the buffer, so testing that would refuse an empty file here. As it stands an
    // empty file yields "" and is left to the JSON parser to judge.
    if (!in || in.bad()) {
        error = file + ": cannot be read";
        return false;
    }
    text = buffer.str();
    return true;
}

// Failure shows in error, not in the result: a failed read returns a JSON null, and so does a file
// that holds just the word null. Callers have to test error before they use the value.
json read_scene_json(const std::string& file, std::string& error) {
    std::string text;
    if (!read_regular_file(file, text, error)) return {};
    // The depth is checked while parsing, so that no later step recurses deeper than the limit.
    const json::parser_callback_t limit_depth = [&](int depth, json::parse_event_t, json&) {
        // Throwing is how the callback stops the parse. Returning false would merely discard the
        // value and let parsing go on. The exception is caught below and becomes the error text,
        // so SceneFiles::resolve can call this function without handling LoadError.
        if (depth > kSceneMaxJsonDepth)
            throw LoadError{file + ": values nest deeper than " + std::to_string(kSceneMaxJsonDepth) +
                            " levels"};
        return true;
    };
    try {
        std::string syntax_error;
        if (std::optional<json> doc = parse_json_text(text, syntax_error, limit_depth))
            return std::move(*doc);
        error = file + ": not valid JSON " + syntax_error;
    } catch (const LoadError& e) {
        error = e.message;
    }
    return {};
}

// Ids visible while building one object tree: a template instance opens its own scope, so references
// inside it point into that copy.
struct Scope {
    std::map<std::string, GameObject*> ids;
    // Null for the scene's global scope and for the scope a template is first built in; for an
    // instance it is the scope in which the instance was written.
    std::shared_ptr<Scope> outer;
};
using ScopePtr = std::shared_ptr<Scope>;

// One "fields" entry that waits until the whole scene is built. The file and JSON path travel with
// it because the error, if there is one, is raised long after the walk through the document has
// moved on; the shared scope keeps alive the ids that were visible where the field was written.
struct PendingField {
    Component* component;
    const ComponentInfo* info;
    const FieldDesc* field;
    // Points into the parsed document and does not own the node, so the document must outlive the
    // queue.
    const json* value;
    std::string where;  // JSON path
    std::string file;
    ScopePtr scope;
};

// Serves one load: the template table, the ids and the queue of fields build up in its members and
// are not cleared between calls to load.
class Loader {
public:
    Loader(Scene& scene, std::string content_dir) : scene_(scene), content_dir_(std::move(content_dir)) {}

    // Throws LoadError at the first problem and undoes nothing, so the scene can be partly filled
    // when this function is left by an exception.
    void load(const std::string& file) {
        // Stays a local of this function for the whole load because template bodies and queued
        // fields point into it; they are last read in the loop at the end.
        json root = read(file);
        expect_keys(root, file, "", {"scene", "include", "templates", "objects"});
        // The name used when there is no "scene" key: "levels/dock.json" gives "dock".
        // SceneFiles::resolve applies the same rule when it searches by name.
        std::string name = fs::path(file).stem().string();
        if (root.contains("scene")) name = as_string(root["scene"], file, "/scene");
        CoreAccess::scene_name(scene_) = name;

        if (root.contains("include")) {
            const json& inc = root["include"];
            if (!inc.is_array())
                fail(file, "/include", "expected an array of paths, found " + std::string(json_kind(inc)));
            for (size_t i = 0; i < inc.size(); ++i) {
                std::string where = "/include/" + std::to_string(i);
                std::string rel = as_string(inc[i], file, where);
                std::string err;
                std::string path = resolve_content_path(content_dir_, rel, err);
                if (path.empty()) fail(file, where, err);
                json included = read(path);
                // An included file may hold templates and nothing else, so an "include" key there
                // is an unknown key and includes cannot nest.
                expect_keys(included, path, "", {"templates"});
                if (included.contains("templates"))
                    collect_templates(included["templates"], path, "/templates");
                // The template table already points at elements of this document's array. Moving a
                // json value hands over its heap storage without relocating the elements, so those
                // pointers survive this move and later growth of the vector. Storing a copy
                // instead would leave them dangling.
                documents_.push_back(std::move(included));
            }
        }
        if (root.contains("templates")) collect_templates(root["templates"], file, "/templates");
        // Has to come after all templates are collected, since instances are measured through the
        // table, and before the first build, since it is what bounds the work the build does.
        check_extent(root, file);
        // Builds unused templates too, so a mistake in one is reported even if no object instances
        // it.
        for (auto& [id, def] : template_defs_) build_template(id);
        // Reserves the template ids at the top level before any scene object registers its own. An
        // object with id "crate" beside a template "crate" is then refused as a duplicate, and a
        // reference to that id has one meaning.
        for (auto& [id, def] : template_defs_) top_ids_.insert(id);
        if (root.contains("objects")) {
            const json& objects = root["objects"];
            if (!objects.is_array())
                fail(file, "/objects",
                     "expected an array of objects, found " + std::string(json_kind(objects)));
            for (size_t i = 0; i < objects.size(); ++i)
                build_object(objects[i], file, "/objects/" + std::to_string(i), nullptr, global_, false);
        }
        // By now each object, component and id exists, so a field can refer to something further
        // down the file. Template fields come first in the queue, then those of the scene's
        // objects in file order.
        for (auto& p : pending_) apply_field(p);
    }

private:
    struct TemplateDef {
        // Borrowed from the scene's root document or from one in documents_.
        const json* body;
        std::string file;
        std::string where;
        // Set once the body is complete; until then it stays null, and building_ tells whether a
        // build is under way.
        GameObject* built = nullptr;
    };

    // What a description expands to: objects (saturating just above the cap), levels of the object
    // tree, and the longest chain of instances inside instances.
    struct Extent {
        // Counts the object itself, as does height. Take a template made of one object with one
        // child: 2 objects, height 2. An object whose children are a plain object and an instance
        // of that template has 1 + 1 + 2 = 4 objects and height max(1 + 1, 2 + 1) = 3.
        long objects = 1;
        int height = 1;
        int chain = 0;
    };

    // Measures every template and root before anything is built, so that a file past a limit is refused
    // before its objects are allocated and before any step recurses deeper than the limits allow.
    void check_extent(const json& root, const std::string& file) {
        long total = 0;
        auto add = [&](long objects, const std::string& in, const std::string& where) {
            // Clamped to one above the limit, which is enough to detect the excess and keeps the
            // sum from overflowing however large the expansion would be.
            total = std::min(kSceneMaxObjects + 1, total + objects);
            if (total > kSceneMaxObjects)
                fail(in, where,
                     "the scene expands to more than " + std::to_string(kSceneMaxObjects) +
                         " objects (templates and instances included), the most one scene may hold");
        };
        // Templates count in their own right because each is built once as a template root,
        // besides its instances. A template of 3 objects with 2 instances in the scene adds 3 + 3
        // + 3 = 9.
        for (auto& [id, def] : template_defs_) add(measure_template(id).objects, def.file, def.where);
        // A wrongly typed "objects" is passed over here; load checks the type again and reports
        // it.
        if (!root.contains("objects") || !root["objects"].is_array()) return;
        const json& objects = root["objects"];
        for (size_t i = 0; i < objects.size(); ++i) {
            std::string where = "/objects/" + std::to_string(i);
            Extent e = measure(objects[i], file, where);
            check_height(e, file, where);
            add(e.objects, file, where);
        }
    }

    static void check_height(const Extent& e, const std::string& file, const std::string& where) {
        if (e.height > kSceneMaxObjectDepth)
            fail(file, where,
                 "objects nest deeper than " + std::to_string(kSceneMaxObjectDepth) +
                     " levels (children of children, instances included)");
    }

    // Walks a description without building it and without complaining about its shape: a value
    // that is not an object counts as one object, and an unknown template id adds nothing. The
    // build that follows reports such mistakes with a proper message.
    Extent measure(const json& j, const std::string& file, const std::string& where) {
        Extent e;
        if (!j.is_object()) return e;
        // An instance starts with the whole extent of its template; children written on the
        // instance itself are then added by the loop below, just as the build adds them.
        if (auto it = j.find("instance"); it != j.end() && it->is_string() && template_defs_.count(*it)) {
            e = measure_template(it->get<std::string>());
            ++e.chain;
        }
        auto children = j.find("children");
        if (children == j.end() || !children->is_array()) return e;
        for (size_t i = 0; i < children->size(); ++i) {
            Extent c = measure((*children)[i], file, where + "/children/" + std::to_string(i));
            // Saturates at each step, since templates that instance other templates several times
            // multiply: ten instances of ten instances of ten objects is already over a thousand.
            e.objects = std::min(kSceneMaxObjects + 1, e.objects + c.objects);
            // The child's tree hangs one level below this object, hence the plus one. For an
            // instance the template's own height competes with that of the added children, as both
            // hang from the same root.
            e.height = std::max(e.height, c.height + 1);
            e.chain = std::max(e.chain, c.chain);
        }
        return e;
    }

    // Measures a template's body once and answers later requests from extents_, so many instances
    // cost one walk. It calls measure, which calls back here for instances inside the body;
    // measuring_ holds the templates on that path.
    Extent measure_template(const std::string& id) {
        if (auto it = extents_.find(id); it != extents_.end()) return it->second;
        const TemplateDef& def = template_defs_.at(id);
        if (measuring_.count(id)) return {};  // a cycle, reported when the templates are built
        if (measuring_.size() >= static_cast<size_t>(kSceneMaxTemplateDepth))
            fail(def.file, def.where,
                 "templates instance each other more than " + std::to_string(kSceneMaxTemplateDepth) +
                     " deep");
        measuring_.insert(id);
        Extent e = measure(*def.body, def.file, def.where);
        measuring_.erase(id);
        // Checked here as well as for the scene's roots, so a template that is too tall is refused
        // at its own place in its own file, even if nothing instances it.
        check_height(e, def.file, def.where);
        extents_[id] = e;
        return e;
    }

    // Every check in the loader that finds a wrong value ends here. The empty path stands for the
    // document's root and is printed as "/".
    [[noreturn]] static void fail(const std::string& file, const std::string& where,
                                  const std::string& what) {
        throw LoadError{file + ": at " + (where.empty() ? "/" : where) + ": " + what};
    }

    // Turns the error-string style of read_scene_json into the exception style used inside the
    // loader.
    static json read(const std::string& file) {
        std::string error;
        json j = read_scene_json(file, error);
        if (!error.empty()) throw LoadError{error};
        return j;
    }

    // Also serves as the test that the value is an object, so callers may use contains and
    // operator[] afterwards. Unknown keys are errors, which makes a misspelt "postion" fail the
    // load where it would otherwise be ignored.
    static void expect_keys(const json& j, const std::string& file, const std::string& where,
                            std::initializer_list<const char*> keys) {
        if (!j.is_object()) fail(file, where, std::string("expected an object, found ") + json_kind(j));
        for (auto& [k, v] : j.items()) {
            bool known = false;
            for (const char* key : keys) known = known || k == key;
            if (!known) {
                std::string list;
                for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
                fail(file, where + "/" + k, "unknown key \"" + k + "\" (expected one of: " + list + ")");
            }
        }
    }

    static std::string as_string(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_string()) fail(file, where, std::string("expected text, found ") + json_kind(j));
        return j.get<std::string>();
    }
    static bool as_bool(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_boolean()) fail(file, where, std::string("expected true or false, found ") + json_kind(j));
        return j.get<bool>();
    }
    // A number that fits a float: 1e39 would silently become infinity.
    static double finite(const json& j, const std::string& file, const std::string& where) {
        const double x = j.get<double>();
        if (!std::isfinite(x) || std::fabs(x) > FLT_MAX)
            fail(file, where, "the number " + j.dump() + " is too large for a float (at most about 3.4e38)");
        return x;
    }
    // Both bounds are inclusive: min 3 and max 4 accept three or four numbers. The text in
    // expected is used for a wrong shape and, with "of numbers" added, for a wrong element; an
    // element that is too large is reported under its own index, such as "/position/1".
    static std::vector<float> as_floats(const json& j, const std::string& file, const std::string& where,
                                        size_t min, size_t max, const std::string& expected) {
        if (!j.is_array() || j.size() < min || j.size() > max) fail(file, where, "expected " + expected);
        std::vector<float> out;
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) fail(file, where, "expected " + expected + " of numbers");
            out.push_back(static_cast<float>(finite(j[i], file, where + "/" + std::to_string(i))));
        }
        return out;
    }
    static Vec3 as_vec(const json& j, const std::string& file, const std::string& where) {
        std::vector<float> v = as_floats(j, file, where, 3, 3, "a vector [x, y, z]");
        return {v[0], v[1], v[2]};
    }

    // Records where each template is described and builds nothing, so templates may instance one
    // another whatever their order. The list must outlive the loader's work, because its elements
    // are kept by address.
    void collect_templates(const json& list, const std::string& file, const std::string& where) {
        if (!list.is_array())
            fail(file, where, std::string("expected an array of templates, found ") + json_kind(list));
        for (size_t i = 0; i < list.size(); ++i) {
            std::string w = where + "/" + std::to_string(i);
            if (!list[i].is_object())
                fail(file, w, std::string("expected an object, found ") + json_kind(list[i]));
            if (!list[i].contains("id")) fail(file, w, "a template needs an \"id\"");
            std::string id = as_string(list[i]["id"], file, w + "/id");
            // One table serves the scene and all its includes, so an id may be used once across
            // those files. Includes are collected first, so a clash between an include and the
            // scene is reported in the scene file.
            if (template_defs_.count(id)) fail(file, w + "/id", "duplicate id \"" + id + "\"");
            template_defs_[id] = {&list[i], file, w};
        }
    }

    // Builds the template once and returns the same root afterwards; load asks for each template
    // in turn, and build_object asks for those it meets on the way. Both building_ and
    // building_order_ describe the templates now under construction: the set answers the
    // membership test, the vector keeps the order for the message.
    GameObject* build_template(const std::string& id) {
        TemplateDef& def = template_defs_.at(id);
        if (def.built) return def.built;
        // Meeting an unfinished template again means a cycle. If "a" holds an instance of "b" and
        // "b" one of "a", the order is a, b when "a" is requested again, and the message reads "a
        // -> b -> a".
        if (building_.count(id)) {
            std::string chain;
            for (auto& b : building_order_) chain += b + " -> ";
            fail(def.file, def.where, "templates form a cycle: " + chain + id);
        }
        building_.insert(id);
        building_order_.push_back(id);
        // Has no outer scope, so ids inside the template do not collide with ids of the scene;
        // lookup still falls back to the global scope on its own.
        auto scope = std::make_shared<Scope>();
        GameObject* t = build_body(*def.body, def.file, def.where, nullptr, scope, id);
        building_.erase(id);
        building_order_.pop_back();
        def.built = t;
        template_roots_[id] = t;
        return t;
    }

    // An object description, or an instance of a template with overrides.
    GameObject* build_object(const json& j, const std::string& file, const std::string& where,
                             GameObject* parent, const ScopePtr& scope, bool as_template) {
        // Accepts "instance" on top of the keys a template body may have. Since build_body leaves
        // that key out, a template's root cannot itself be an instance, though its children can.
        expect_keys(j, file, where,
                    {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children",
                     "instance"});
        if (!j.contains("instance")) {
            GameObject* o = create(j, file, where, parent, as_template, "");
            apply_common(o, j, file, where, scope);
            return o;
        }
        std::string tid = as_string(j["instance"], file, where + "/instance");
        if (!template_defs_.count(tid))
            fail(file, where + "/instance", "no template with id \"" + tid + "\"");
        build_template(tid);  // checks the template and its cycles first
        const TemplateDef& def = template_defs_.at(tid);
        // Built afresh from the template's description, in a scope of its own, so that references inside
        // the template point into this copy.
        auto inner = std::make_shared<Scope>();
        // Lookup goes outwards along this link and not inwards. Two instances of a template with a
        // child "gun" each register "gun" in their own scope without a clash, while a reference
        // from outside the copies does not see either one.
        inner->outer = scope;
        // Receives the template's file and path, so a mistake in the body is reported where the
        // body is written and not at the instance.
        GameObject* o = build_body(*def.body, def.file, def.where, parent, inner, "");
        if (as_template && !parent) fail(file, where, "a template cannot be an instance of another template");
        // A second pass over the same object, with the instance's own keys. If the body says
        // position [0, 1, 0] and the instance [5, 0, 0], the later call wins; keys the instance
        // omits keep the body's values. The instance's id goes into the surrounding scope, whereas
        // the body's id went into the inner one, so a template that refers to its own id reaches
        // this copy.
        apply_common(o, j, file, where, scope);
        return o;
    }

    // Builds a template's description, either as the template itself, when template_id is set and
    // parent is null, or as a copy placed in the scene, when template_id is empty.
    GameObject* build_body(const json& body, const std::string& file, const std::string& where,
                           GameObject* parent, const ScopePtr& scope, const std::string& template_id) {
        expect_keys(
            body, file, where,
            {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children"});
        GameObject* o = create(body, file, where, parent, !template_id.empty(), template_id);
        apply_common(o, body, file, where, scope);
        return o;
    }

    // Makes the bare object before any other key is read. Just a root without a parent can become
    // a template; children of a template are created as ordinary objects under it and belong to it
    // through their parent.
    GameObject* create(const json& j, const std::string& file, const std::string& where, GameObject* parent,
                       bool as_template_root, const std::string& template_id) {
        std::string name = j.contains("name") ? as_string(j["name"], file, where + "/name") : "Object";
        if (as_template_root && !parent) return scene_.create_template(template_id, name);
        return scene_.create_object(name, parent);
    }

    // In the global scope an id must also differ from the template ids, which load put into
    // top_ids_. In any other scope it has to be unique within that scope alone, so a template may
    // reuse an id of the scene and hides it for its own references.
    void register_id(const std::string& id, GameObject* o, const ScopePtr& scope, const std::string& file,
                     const std::string& where) {
        bool global = scope == global_;
        if (scope->ids.count(id) || (global && top_ids_.count(id)))
            fail(file, where, "duplicate id \"" + id + "\"");
        if (global) top_ids_.insert(id);
        scope->ids[id] = o;
    }

    // Applies the keys that are present and leaves the rest untouched, which is what lets
    // build_object run it again as an override. Components and children behave differently from
    // the plain settings: they are added to what the object already has, so an instance can extend
    // a template but not remove from it.
    void apply_common(GameObject* o, const json& j, const std::string& file, const std::string& where,
                      const ScopePtr& scope) {
        if (j.contains("id"))
            register_id(as_string(j["id"], file, where + "/id"), o, scope, file, where + "/id");
        if (j.contains("name")) o->set_name(as_string(j["name"], file, where + "/name"));
        if (j.contains("tag")) o->set_tag(as_string(j["tag"], file, where + "/tag"));
        if (j.contains("active")) o->set_active(as_bool(j["active"], file, where + "/active"));
        if (j.contains("position")) o->set_local_position(as_vec(j["position"], file, where + "/position"));
        if (j.contains("rotation"))
            o->set_local_rotation(Quat::euler(as_vec(j["rotation"], file, where + "/rotation")));
        if (j.contains("scale")) o->set_local_scale(as_vec(j["scale"], file, where + "/scale"));
        if (j.contains("components")) {
            const json& list = j["components"];
            if (!list.is_array())
                fail(file, where + "/components", std::string("expected an array, found ") + json_kind(list));
            for (size_t i = 0; i < list.size(); ++i)
                add_component(o, list[i], file, where + "/components/" + std::to_string(i), scope);
        }
        // Children share the scope of their parent, so siblings and ancestors in one description
        // can refer to each other by id, and their ids must not repeat.
        if (j.contains("children")) {
            const json& list = j["children"];
            if (!list.is_array())
                fail(file, where + "/children", std::string("expected an array, found ") + json_kind(list));
            for (size_t i = 0; i < list.size(); ++i)
                build_object(list[i], file, where + "/children/" + std::to_string(i), o, scope, false);
        }
    }

    // Creates and attaches the component at once but queues its field values. Type and field names
    // are checked here, so an unknown name anywhere in the scene is reported before any wrongly
    // typed field value.
    void add_component(GameObject* o, const json& j, const std::string& file, const std::string& where,
                       const ScopePtr& scope) {
        expect_keys(j, file, where, {"type", "enabled", "fields"});
        if (!j.contains("type")) fail(file, where, "a component needs a \"type\"");
        std::string type = as_string(j["type"], file, where + "/type");
        const ComponentInfo* info = Registry::instance().find(type);
        if (!info) fail(file, where + "/type", "unknown component type \"" + type + "\"");
        // Creates a new component in every case. One listed on an instance is not matched with a
        // component of the same type from the template body, so "fields" there describe the new
        // one.
        Component* c = o->attach(info->create());
        if (j.contains("enabled")) c->set_enabled(as_bool(j["enabled"], file, where + "/enabled"));
        if (j.contains("fields")) {
            const json& fields = j["fields"];
            if (!fields.is_object())
                fail(file, where + "/fields", std::string("expected an object, found ") + json_kind(fields));
            // The items of a nlohmann::json object come in key order, so the fields of one
            // component are set alphabetically and not in the order written. The binding refers to
            // the node itself, which makes taking its address below valid.
            for (auto& [name, value] : fields.items()) {
                const FieldDesc* f = info->field(name);
                if (!f) fail(file, where + "/fields/" + name, type + " has no field \"" + name + "\"");
                pending_.push_back({c, info, f, &value, where + "/fields/" + name, file, scope});
            }
        }
    }

    // Nearest scope first, then outwards, then the scene's global ids, then the templates. The
    // result depends on all ids being registered, so call it after building is done.
    GameObject* lookup(const std::string& id, const ScopePtr& scope) const {
        for (const Scope* s = scope.get(); s; s = s->outer.get())
            if (auto it = s->ids.find(id); it != s->ids.end()) return it->second;
        // Needed for fields in a template's own build, whose scope chain ends without reaching the
        // global scope. For chains that do reach it, this step merely repeats the search.
        if (auto it = global_->ids.find(id); it != global_->ids.end()) return it->second;
        // Lets a field refer to a template as such, for instance as the thing to be copied later.
        // Inside a copy whose body has the same id, the scopes above have already answered with
        // the copy.
        if (auto it = template_roots_.find(id); it != template_roots_.end()) return it->second;
        return nullptr;
    }

    // Takes the object form of a reference. Callers that accept null deal with it before they
    // call; to_call does not, so a call must have a target.
    GameObject* resolve_ref(const json& j, const PendingField& p, const std::string& where) const {
        if (!j.is_object() || !j.contains("ref"))
            fail(p.file, where,
                 std::string("expected a reference {\"ref\": \"id\"} or null, found ") + json_kind(j));
        expect_keys(j, p.file, where, {"ref", "component"});
        std::string id = as_string(j["ref"], p.file, where + "/ref");
        GameObject* o = lookup(id, p.scope);
        if (!o)
            fail(p.file, where + "/ref", "dangling reference: no object or template with id \"" + id + "\"");
        return o;
    }

    // Converts one JSON value to the kind the field declares, recursing for lists, records and
    // call arguments with the JSON path extended at each level. It checks shape; the callers then
    // pass the finished value to coerce, which has the last word on whether it fits the type.
    Value to_value(const TypeDesc& type, const json& j, const PendingField& p,
                   const std::string& where) const {
        // Does not return, because fail throws. That is why the bare mismatch() calls below need
        // no return after them.
        auto mismatch = [&]() -> Value {
            fail(p.file, where, "expected " + type.describe() + ", found " + json_kind(j));
        };
        switch (type.kind) {
            case ValueKind::Bool:
                if (!j.is_boolean()) mismatch();
                return Value::of_bool(j.get<bool>());
            case ValueKind::Int:
                if (j.is_number_integer()) return Value::of_int(j.get<int64_t>());
                if (j.is_number_float())
                    return Value::of_float(j.get<double>());  // coerce checks integrality
                return mismatch();
            case ValueKind::Float:
                if (!j.is_number()) mismatch();
                return Value::of_float(finite(j, p.file, where));
            case ValueKind::String:
                if (!j.is_string()) mismatch();
                return Value::of_string(j.get<std::string>());
            case ValueKind::Enum:
                // Accepts the name or the number of an enum value and passes it on as given; no
                // comparison with the declared values happens at this point.
                if (j.is_string()) return Value::of_string(j.get<std::string>());
                if (j.is_number_integer()) return Value::of_int(j.get<int64_t>());
                return mismatch();
            case ValueKind::Vec3:
                return Value::of_vec(as_vec(j, p.file, where));
            case ValueKind::Quat: {
                std::vector<float> q = as_floats(
                    j, p.file, where, 3, 4, "a rotation [x, y, z] in degrees or a quaternion [x, y, z, w]");
                // The number of elements decides the meaning: three are Euler angles, four a
                // quaternion.
                if (q.size() == 4) {
                    Quat r(q[0], q[1], q[2], q[3]);
                    if (!(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w > 0))
                        fail(p.file, where, "a quaternion cannot be [0, 0, 0, 0]");
                    // Stored at unit length, so the author need not normalise by hand: [0, 0, 0,
                    // 2] becomes [0, 0, 0, 1]. The all-zero case is refused above because it has
                    // no direction to keep.
                    return Value::of_quat(r.normalized());
                }
                return Value::of_quat(Quat::euler({q[0], q[1], q[2]}));
            }
            case ValueKind::Color: {
                std::vector<float> c =
                    as_floats(j, p.file, where, 3, 4, "a colour [r, g, b] or [r, g, b, a]");
                // Without a fourth number the colour is opaque: [1, 0, 0] gets alpha 1.
                return Value::of_color(Color(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f));
            }
            case ValueKind::Object:
                if (j.is_null()) return Value::of_object(ObjectRef());
                // Caught here because resolve_ref accepts a "component" key for the sake of
                // component references and would let it pass on an object field.
                if (j.is_object() && j.contains("component"))
                    fail(p.file, where + "/component",
                         "\"component\" belongs to component references; this field holds " +
                             type.describe() + ", an object reference {\"ref\": \"id\"}");
                return Value::of_object(ObjectRef(resolve_ref(j, p, where)));
            case ValueKind::Component: {
                if (j.is_null()) return Value::of_component(ComponentRef());
                GameObject* o = resolve_ref(j, p, where);
                // Three sources in order: the reference's own "component" key, then the type the
                // field declares, then, if both are empty, the object's first component. Since
                // fields are applied after building, components the instance added are present by
                // now.
                std::string wanted = type.component_type();
                if (j.contains("component")) wanted = as_string(j["component"], p.file, where + "/component");
                if (wanted.empty()) {
                    if (o->component_count() == 0)
                        fail(p.file, where, "the referenced object carries no component");
                    return Value::of_component(ComponentRef(o->component(0)));
                }
                Component* c = o->get_component(wanted);
                if (!c)
                    fail(p.file, where, "the referenced object \"" + o->name() + "\" carries no " + wanted);
                return Value::of_component(ComponentRef(c));
            }
            case ValueKind::List: {
                if (!j.is_array()) mismatch();
                Value v;
                v.kind = ValueKind::List;
                for (size_t i = 0; i < j.size(); ++i)
                    v.items.push_back(to_value(*type.element, j[i], p, where + "/" + std::to_string(i)));
                return v;
            }
            case ValueKind::Record: {
                if (!j.is_object()) mismatch();
                Value v;
                v.kind = ValueKind::Record;
                // Goes through the keys the file has, so record fields left out of the JSON are
                // simply missing from the value; an unknown key is an error.
                for (auto& [name, x] : j.items()) {
                    const FieldDesc* f = nullptr;
                    for (auto& rf : type.record->fields)
                        if (rf.name == name) f = &rf;
                    if (!f)
                        fail(p.file, where + "/" + name,
                             type.record->name + " has no field \"" + name + "\"");
                    v.fields.emplace_back(name, to_value(f->type, x, p, where + "/" + name));
                }
                return v;
            }
            case ValueKind::Calls: {
                if (!j.is_array())
                    fail(p.file, where, std::string("expected an array of calls, found ") + json_kind(j));
                Value v;
                v.kind = ValueKind::Calls;
                for (size_t i = 0; i < j.size(); ++i)
                    v.calls.push_back(to_call(j[i], p, where + "/" + std::to_string(i)));
                return v;
            }
            default:
                return mismatch();
        }
    }

    // Checks a stored call completely at load time: target, component, operation and argument. A
    // wrong name in a scene therefore stops the load and does not wait until the call is made.
    BoundCall to_call(const json& j, const PendingField& p, const std::string& where) const {
        expect_keys(j, p.file, where, {"target", "component", "op", "arg"});
        if (!j.contains("target")) fail(p.file, where, "a call needs a \"target\"");
        if (!j.contains("op")) fail(p.file, where, "a call needs an \"op\"");
        BoundCall call;
        GameObject* target = resolve_ref(j["target"], p, where + "/target");
        call.target = ObjectRef(target);
        call.operation = as_string(j["op"], p.file, where + "/op");
        TypeDesc arg_type;
        bool takes_arg = false;
        // With a component the registry supplies the operation and its argument type, and the
        // target must carry that component. Without one the call goes to the object itself, where
        // SetActive with a bool is the one operation accepted, as in {"target": {"ref": "door"},
        // "op": "SetActive", "arg": false}.
        if (j.contains("component")) {
            call.component = as_string(j["component"], p.file, where + "/component");
            const ComponentInfo* info = Registry::instance().find(call.component);
            if (!info)
                fail(p.file, where + "/component", "unknown component type \"" + call.component + "\"");
            if (!target->get_component(call.component))
                fail(p.file, where + "/component", "\"" + target->name() + "\" carries no " + call.component);
            const OpDesc* op = info->op(call.operation);
            if (!op)
                fail(p.file, where + "/op", call.component + " has no operation \"" + call.operation + "\"");
            takes_arg = op->has_arg;
            arg_type = op->arg;
        } else {
            if (call.operation != "SetActive")
                fail(p.file, where + "/op",
                     "unknown object operation \"" + call.operation + "\" (expected SetActive)");
            takes_arg = true;
            arg_type = TypeDesc(ValueKind::Bool);
        }
        // A missing argument and a superfluous one are both errors; the first is reported at the
        // call, since there is no "arg" node to point at.
        if (takes_arg && !j.contains("arg"))
            fail(p.file, where, call.operation + " needs an \"arg\" (" + arg_type.describe() + ")");
        if (!takes_arg && j.contains("arg"))
            fail(p.file, where + "/arg", call.operation + " takes no argument");
        if (takes_arg) {
            // Goes through the same conversion and coerce step as a field value, so arguments
            // follow the same rules. An operation without an argument leaves args empty.
            Value arg = to_value(arg_type, j["arg"], p, where + "/arg");
            std::string err = coerce(arg_type, arg);
            if (!err.empty()) fail(p.file, where + "/arg", err);
            call.args.push_back(arg);
        }
        return call;
    }

    // The setter runs last, after conversion, coercion and the file check, so a value that fails
    // one of them does not reach the component.
    void apply_field(const PendingField& p) {
        Value v = to_value(p.field->type, *p.value, p, p.where);
        std::string err = coerce(p.field->type, v);
        if (!err.empty()) fail(p.file, p.where, err);
        check_content_file(p, v);
        p.field->set(p.component, v);
    }

    // Sound clips and models are files in the content directory (clips also in the build's generated
    // one); a path that leaves it, names no file or holds no usable model stops the load in every front
    // end, headless included.
    void check_content_file(const PendingField& p, const Value& v) {
        // An empty text means no file was chosen and passes. Values of other kinds pass too, so
        // the check covers fields that are themselves a text.
        if (v.kind != ValueKind::String || v.text.empty()) return;
        const std::string& type = p.info->name;
        const bool clip = type == "AudioSource" && p.field->name == "clip";
        const bool model = type == "MeshRenderer" && p.field->name == "model";
        if (!clip && !model) return;
        std::string error;
        std::string file = resolve_content_path(content_dir_, v.text, error);
        // The generated directory is tried for clips alone, and just when the file was missing; a
        // path that leaves the content directory is not tried again. The test looks for words from
        // resolve_content_path's message, so changing that wording there disables this fallback.
        // If both lookups fail, the message of the first is the one reported.
        if (file.empty() && clip && *HOLDLINE_GENERATED_DIR &&
            error.find("names no file") != std::string::npos) {
            std::string unused;
            file = resolve_content_path(HOLDLINE_GENERATED_DIR, v.text, unused);
        }
        if (file.empty()) fail(p.file, p.where, (clip ? "sound clip " : "model ") + error);
        // Compares exactly, including case: "hit.wav" passes and "hit.WAV" does not.
        auto ends_with = [&](const char* end) {
            return file.size() >= std::strlen(end) &&
                   file.compare(file.size() - std::strlen(end), std::string::npos, end) == 0;
        };
        if (clip && !ends_with(".wav") && !ends_with(".ogg"))
            fail(p.file, p.where, "sound clip \"" + v.text + "\" is not a .wav or .ogg file");
        if (model) {
            // Loads each model file once per scene load, however many renderers use it, and
            // remembers the failure text as well as success. The key is the resolved path, so
            // "a/../m.glb" and "m.glb" share one entry. The mesh itself is dropped; only the
            // verdict is wanted here.
            auto [it, fresh] = model_errors_.try_emplace(file);
            if (fresh) {
                render::MeshData mesh;
                it->second = render::load_gltf(file, mesh, content_dir_);
            }
            if (!it->second.empty()) fail(p.file, p.where, "model \"" + v.text + "\": " + it->second);
        }
    }

    Scene& scene_;
    std::string content_dir_;
    std::vector<json> documents_;  // included files, kept alive for their templates
    // Ordered by id, which is the order in which templates are measured and built.
    std::map<std::string, TemplateDef> template_defs_;
    // Filled by build_template and read by lookup as its last resort.
    std::map<std::string, GameObject*> template_roots_;
    // Ids taken at the top level: those of the templates and those registered in the global scope.
    std::set<std::string> top_ids_;
    std::set<std::string> building_;
    std::set<std::string> measuring_;
    std::map<std::string, std::string> model_errors_;  // by model file: "" when it loads
    std::map<std::string, Extent> extents_;
    std::vector<std::string> building_order_;
    // The scope of the scene's own objects and their children, and the outermost one for their
    // instances.
    ScopePtr global_ = std::make_shared<Scope>();
    std::vector<PendingField> pending_;
};

// Compares path components, not characters: "/data/content2/a" does not count as inside
// "/data/content", though the text begins the same. Both paths must be canonical beforehand, since
// a ".." would be compared as an ordinary name.
bool inside(const fs::path& base, const fs::path& p) {
    auto b = base.begin(), e = base.end();
    auto q = p.begin();
    for (; b != e; ++b, ++q) {
        if (b->empty()) continue;
        if (q == p.end() || *q != *b) return false;
    }
    return true;
}

}  // namespace

// Returns the canonical path of an existing regular file below content_dir, or "" with the reason
// in error. Its messages are quoted by the loader, and check_content_file also searches them.
std::string resolve_content_path(const std::string& content_dir, const std::string& relative,
                                 std::string& error) {
    fs::path rel(relative);
    // Tested before joining, because base / rel drops the base when the right side is absolute.
    if (rel.is_absolute()) {
        error = "\"" + relative + "\" must be a path inside the content directory, not an absolute path";
        return "";
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(content_dir), ec);
    // Resolves ".." and symbolic links before the containment test. With content in /game/content,
    // "snd/../a.wav" becomes /game/content/a.wav and passes, while "../a.wav" becomes /game/a.wav
    // and is refused; so is a link that points elsewhere. The weak form accepts a missing tail, so
    // a misspelt name gets the "names no file" message below.
    fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec || !inside(base, full)) {
        error = "\"" + relative + "\" leaves the content directory";
        return "";
    }
    if (!fs::is_regular_file(full)) {
        error = "\"" + relative + "\" names no file in the content directory";
        return "";
    }
    return full.string();
}

// Returns "" on success and a message otherwise. Objects built before a failure stay in the scene,
// so after a non-empty result its contents are incomplete.
std::string load_scene_file(const std::string& file, const std::string& content_dir, Scene& into) {
    // The loader's containers hold JSON nodes by pointer; keep the top-level document alive throughout.
    try {
        Loader loader(into, content_dir);
        loader.load(file);
        return "";
    } catch (const LoadError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return file + ": cannot be loaded: " + plain_json_words(e.what());
    }
}

SceneFiles::SceneFiles(std::string content_dir) : content_dir_(std::move(content_dir)) {}

// Takes either a path or a scene name and returns a file, or "" with error set. A slash or an
// extension makes it a path: "dock.json" is looked up as a file, "dock" as a name. It follows that
// a scene whose name contains a dot, such as "dock.2", is treated as a path.
std::string SceneFiles::resolve(const std::string& name_or_path, std::string& error) const {
    std::error_code ec;
    bool looks_like_path =
        name_or_path.find('/') != std::string::npos || fs::path(name_or_path).has_extension();
    if (looks_like_path) {
        // Tried as given first, so a path relative to the working directory wins over the same
        // path below the content directory.
        if (fs::is_regular_file(name_or_path, ec)) return name_or_path;
        fs::path in_content = fs::path(content_dir_) / name_or_path;
        if (fs::is_regular_file(in_content, ec)) return in_content.string();
        error = "no scene file \"" + name_or_path + "\"";
        return "";
    }
    // A scene's name is its "scene" key, else its file name. Only regular files are opened: a directory
    // or a FIFO named *.json is passed over.
    fs::path dir = fs::path(content_dir_) / "scenes";
    std::vector<fs::path> files;
    // A missing "scenes" directory sets ec and leaves the loop without a single pass; the caller
    // then gets the ordinary "no scene named" message.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path());
    // Directory iteration has no fixed order. Sorting makes the choice repeatable when two files
    // claim the same name: the first by path wins.
    std::sort(files.begin(), files.end());
    // A file that cannot be read does not end the search, as the wanted scene may be in another
    // one. Its error is kept and appended to the final message, because it may just as well be the
    // file that was meant.
    std::string unreadable;
    for (auto& f : files) {
        std::string why;
        json j = read_scene_json(f.string(), why);
        if (!why.empty()) {
            unreadable += "; " + why;
            continue;
        }
        if (!j.is_object()) continue;
        auto key = j.find("scene");
        // The "scene" key replaces the file name and does not add to it: dock.json with "scene":
        // "Harbour" is found as "Harbour" and no longer as "dock". A key that is not text matches
        // nothing.
        bool named = key == j.end() ? f.stem() == name_or_path : key->is_string() && *key == name_or_path;
        if (named) return f.string();
    }
    error = "no scene named \"" + name_or_path + "\" in " + dir.string() + unreadable;
    return "";
}

// Passes on either the resolving error or the loading error; "" means the scene was loaded. The
// file found by name is parsed again by load_scene_file, since resolve hands back its path alone.
std::string SceneFiles::load(const std::string& name_or_path, Scene& into) const {
    std::string error;
    std::string file = resolve(name_or_path, error);
    if (file.empty()) return error;
    return load_scene_file(file, content_dir_, into);
}

SceneSource SceneFiles::source() const {
    // The returned function holds its own copy, so it stays usable after this SceneFiles object is
    // gone; capturing this would tie it to the object's lifetime.
    SceneFiles copy = *this;
    return [copy](const std::string& name, Scene& into) { return copy.load(name, into); };
}

}  // namespace hl
