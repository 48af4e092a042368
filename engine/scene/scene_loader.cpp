#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/access.h"
#include "engine_api/reflect.h"

namespace hl {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Thrown inside the loader only; load_scene_file turns it into the returned message.
struct LoadError {
    std::string message;
};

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

// Ids visible while building one object tree: a template instance opens its own scope, so references
// inside it point into that copy.
struct Scope {
    std::map<std::string, GameObject*> ids;
    std::shared_ptr<Scope> outer;
};
using ScopePtr = std::shared_ptr<Scope>;

struct PendingField {
    Component* component;
    const FieldDesc* field;
    const json* value;
    std::string where;  // JSON path
    std::string file;
    ScopePtr scope;
};

class Loader {
public:
    Loader(Scene& scene, std::string content_dir) : scene_(scene), content_dir_(std::move(content_dir)) {}

    void load(const std::string& file) {
        json root = read(file);
        expect_keys(root, file, "", {"scene", "include", "templates", "objects"});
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
                expect_keys(included, path, "", {"templates"});
                if (included.contains("templates"))
                    collect_templates(included["templates"], path, "/templates");
                documents_.push_back(std::move(included));
            }
        }
        if (root.contains("templates")) collect_templates(root["templates"], file, "/templates");
        for (auto& [id, def] : template_defs_) build_template(id);
        for (auto& [id, def] : template_defs_) top_ids_.insert(id);
        if (root.contains("objects")) {
            const json& objects = root["objects"];
            if (!objects.is_array())
                fail(file, "/objects",
                     "expected an array of objects, found " + std::string(json_kind(objects)));
            for (size_t i = 0; i < objects.size(); ++i)
                build_object(objects[i], file, "/objects/" + std::to_string(i), nullptr, global_, false);
        }
        for (auto& p : pending_) apply_field(p);
    }

private:
    struct TemplateDef {
        const json* body;
        std::string file;
        std::string where;
        GameObject* built = nullptr;
    };

    [[noreturn]] static void fail(const std::string& file, const std::string& where,
                                  const std::string& what) {
        throw LoadError{file + ": at " + (where.empty() ? "/" : where) + ": " + what};
    }

    static json read(const std::string& file) {
        std::ifstream in(file);
        if (!in) throw LoadError{file + ": cannot be read"};
        try {
            return json::parse(in);
        } catch (const json::parse_error& e) {
            std::string what = e.what();
            auto pos = what.find("parse error");
            throw LoadError{file +
                            ": not valid JSON: " + (pos == std::string::npos ? what : what.substr(pos))};
        }
    }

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
    static Vec3 as_vec(const json& j, const std::string& file, const std::string& where) {
        if (!j.is_array() || j.size() != 3) fail(file, where, "expected a vector [x, y, z]");
        for (auto& x : j)
            if (!x.is_number()) fail(file, where, "expected a vector [x, y, z] of numbers");
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    void collect_templates(const json& list, const std::string& file, const std::string& where) {
        if (!list.is_array())
            fail(file, where, std::string("expected an array of templates, found ") + json_kind(list));
        for (size_t i = 0; i < list.size(); ++i) {
            std::string w = where + "/" + std::to_string(i);
            if (!list[i].is_object())
                fail(file, w, std::string("expected an object, found ") + json_kind(list[i]));
            if (!list[i].contains("id")) fail(file, w, "a template needs an \"id\"");
            std::string id = as_string(list[i]["id"], file, w + "/id");
            if (template_defs_.count(id)) fail(file, w + "/id", "duplicate id \"" + id + "\"");
            template_defs_[id] = {&list[i], file, w};
        }
    }

    GameObject* build_template(const std::string& id) {
        TemplateDef& def = template_defs_.at(id);
        if (def.built) return def.built;
        if (building_.count(id)) {
            std::string chain;
            for (auto& b : building_order_) chain += b + " -> ";
            fail(def.file, def.where, "templates form a cycle: " + chain + id);
        }
        building_.insert(id);
        building_order_.push_back(id);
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
        inner->outer = scope;
        GameObject* o = build_body(*def.body, def.file, def.where, parent, inner, "");
        if (as_template && !parent) fail(file, where, "a template cannot be an instance of another template");
        apply_common(o, j, file, where, scope);
        return o;
    }

    GameObject* build_body(const json& body, const std::string& file, const std::string& where,
                           GameObject* parent, const ScopePtr& scope, const std::string& template_id) {
        expect_keys(
            body, file, where,
            {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children"});
        GameObject* o = create(body, file, where, parent, !template_id.empty(), template_id);
        apply_common(o, body, file, where, scope);
        return o;
    }

    GameObject* create(const json& j, const std::string& file, const std::string& where, GameObject* parent,
                       bool as_template_root, const std::string& template_id) {
        std::string name = j.contains("name") ? as_string(j["name"], file, where + "/name") : "Object";
        if (as_template_root && !parent) return scene_.create_template(template_id, name);
        return scene_.create_object(name, parent);
    }

    void register_id(const std::string& id, GameObject* o, const ScopePtr& scope, const std::string& file,
                     const std::string& where) {
        bool global = scope == global_;
        if (scope->ids.count(id) || (global && top_ids_.count(id)))
            fail(file, where, "duplicate id \"" + id + "\"");
        if (global) top_ids_.insert(id);
        scope->ids[id] = o;
    }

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
        if (j.contains("children")) {
            const json& list = j["children"];
            if (!list.is_array())
                fail(file, where + "/children", std::string("expected an array, found ") + json_kind(list));
            for (size_t i = 0; i < list.size(); ++i)
                build_object(list[i], file, where + "/children/" + std::to_string(i), o, scope, false);
        }
    }

    void add_component(GameObject* o, const json& j, const std::string& file, const std::string& where,
                       const ScopePtr& scope) {
        expect_keys(j, file, where, {"type", "enabled", "fields"});
        if (!j.contains("type")) fail(file, where, "a component needs a \"type\"");
        std::string type = as_string(j["type"], file, where + "/type");
        const ComponentInfo* info = Registry::instance().find(type);
        if (!info) fail(file, where + "/type", "unknown component type \"" + type + "\"");
        Component* c = o->attach(info->create());
        if (j.contains("enabled")) c->set_enabled(as_bool(j["enabled"], file, where + "/enabled"));
        if (j.contains("fields")) {
            const json& fields = j["fields"];
            if (!fields.is_object())
                fail(file, where + "/fields", std::string("expected an object, found ") + json_kind(fields));
            for (auto& [name, value] : fields.items()) {
                const FieldDesc* f = info->field(name);
                if (!f) fail(file, where + "/fields/" + name, type + " has no field \"" + name + "\"");
                pending_.push_back({c, f, &value, where + "/fields/" + name, file, scope});
            }
        }
    }

    GameObject* lookup(const std::string& id, const ScopePtr& scope) const {
        for (const Scope* s = scope.get(); s; s = s->outer.get())
            if (auto it = s->ids.find(id); it != s->ids.end()) return it->second;
        if (auto it = global_->ids.find(id); it != global_->ids.end()) return it->second;
        if (auto it = template_roots_.find(id); it != template_roots_.end()) return it->second;
        return nullptr;
    }

    GameObject* resolve_ref(const json& j, const PendingField& p, const std::string& where) const {
        if (!j.is_object() || !j.contains("ref"))
            fail(p.file, where,
                 std::string("expected a reference {\"ref\": \"id\"} or null, found ") + json_kind(j));
        std::string id = as_string(j["ref"], p.file, where + "/ref");
        GameObject* o = lookup(id, p.scope);
        if (!o)
            fail(p.file, where + "/ref", "dangling reference: no object or template with id \"" + id + "\"");
        return o;
    }

    Value to_value(const TypeDesc& type, const json& j, const PendingField& p,
                   const std::string& where) const {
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
                return Value::of_float(j.get<double>());
            case ValueKind::String:
                if (!j.is_string()) mismatch();
                return Value::of_string(j.get<std::string>());
            case ValueKind::Enum:
                if (j.is_string()) return Value::of_string(j.get<std::string>());
                if (j.is_number_integer()) return Value::of_int(j.get<int64_t>());
                return mismatch();
            case ValueKind::Vec3:
                return Value::of_vec(as_vec(j, p.file, where));
            case ValueKind::Quat:
                if (j.is_array() && j.size() == 4) {
                    for (auto& x : j)
                        if (!x.is_number()) mismatch();
                    return Value::of_quat(
                        Quat(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>())
                            .normalized());
                }
                return Value::of_quat(Quat::euler(as_vec(j, p.file, where)));
            case ValueKind::Color: {
                if (!j.is_array() || (j.size() != 3 && j.size() != 4))
                    fail(p.file, where, "expected a colour [r, g, b] or [r, g, b, a]");
                for (auto& x : j)
                    if (!x.is_number()) fail(p.file, where, "expected a colour of numbers");
                float a = j.size() == 4 ? j[3].get<float>() : 1.0f;
                return Value::of_color(Color(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), a));
            }
            case ValueKind::Object:
                if (j.is_null()) return Value::of_object(ObjectRef());
                return Value::of_object(ObjectRef(resolve_ref(j, p, where)));
            case ValueKind::Component: {
                if (j.is_null()) return Value::of_component(ComponentRef());
                GameObject* o = resolve_ref(j, p, where);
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
        if (takes_arg && !j.contains("arg"))
            fail(p.file, where, call.operation + " needs an \"arg\" (" + arg_type.describe() + ")");
        if (!takes_arg && j.contains("arg"))
            fail(p.file, where + "/arg", call.operation + " takes no argument");
        if (takes_arg) {
            Value arg = to_value(arg_type, j["arg"], p, where + "/arg");
            std::string err = coerce(arg_type, arg);
            if (!err.empty()) fail(p.file, where + "/arg", err);
            call.args.push_back(arg);
        }
        return call;
    }

    void apply_field(const PendingField& p) {
        Value v = to_value(p.field->type, *p.value, p, p.where);
        std::string err = coerce(p.field->type, v);
        if (!err.empty()) fail(p.file, p.where, err);
        p.field->set(p.component, v);
    }

    Scene& scene_;
    std::string content_dir_;
    std::vector<json> documents_;  // included files, kept alive for their templates
    std::map<std::string, TemplateDef> template_defs_;
    std::map<std::string, GameObject*> template_roots_;
    std::set<std::string> top_ids_;
    std::set<std::string> building_;
    std::vector<std::string> building_order_;
    ScopePtr global_ = std::make_shared<Scope>();
    std::vector<PendingField> pending_;
};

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

std::string resolve_content_path(const std::string& content_dir, const std::string& relative,
                                 std::string& error) {
    fs::path rel(relative);
    if (rel.is_absolute()) {
        error = "\"" + relative + "\" must be a path inside the content directory, not an absolute path";
        return "";
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(content_dir), ec);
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

std::string load_scene_file(const std::string& file, const std::string& content_dir, Scene& into) {
    // The loader's containers hold JSON nodes by pointer; keep the top-level document alive throughout.
    try {
        Loader loader(into, content_dir);
        loader.load(file);
        return "";
    } catch (const LoadError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return file + ": " + e.what();
    }
}

SceneFiles::SceneFiles(std::string content_dir) : content_dir_(std::move(content_dir)) {}

std::string SceneFiles::resolve(const std::string& name_or_path, std::string& error) const {
    std::error_code ec;
    bool looks_like_path =
        name_or_path.find('/') != std::string::npos || fs::path(name_or_path).has_extension();
    if (looks_like_path) {
        if (fs::is_regular_file(name_or_path, ec)) return name_or_path;
        fs::path in_content = fs::path(content_dir_) / name_or_path;
        if (fs::is_regular_file(in_content, ec)) return in_content.string();
        error = "no scene file \"" + name_or_path + "\"";
        return "";
    }
    fs::path dir = fs::path(content_dir_) / "scenes";
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f);
        json j = json::parse(in, nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.contains("scene") && j["scene"] == name_or_path)
            return f.string();
    }
    error = "no scene named \"" + name_or_path + "\" in " + dir.string();
    return "";
}

std::string SceneFiles::load(const std::string& name_or_path, Scene& into) const {
    std::string error;
    std::string file = resolve(name_or_path, error);
    if (file.empty()) return error;
    return load_scene_file(file, content_dir_, into);
}

SceneSource SceneFiles::source() const {
    SceneFiles copy = *this;
    return [copy](const std::string& name, Scene& into) { return copy.load(name, into); };
}

}  // namespace hl
