// Engine: the services a component reaches through `engine()`.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace hl {

class Scene;
class Time;
class Input;
class Random;
class App;
class Prefs;
class HostBridge;

class Engine {
public:
    virtual ~Engine() = default;

    virtual Scene& scene() = 0;
    virtual Time& time() = 0;
    virtual Input& input() = 0;
    virtual Random& random() = 0;
    virtual App& app() = 0;
    virtual Prefs& prefs() = 0;
    virtual HostBridge& host() = 0;

    // Optional services (physics, navigation, audio, canvases, ...), registered by their subsystems.
    // Null when the running build has none.
    template <class S>
    S* service() const {
        auto it = services_.find(std::type_index(typeid(S)));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second);
    }
    // The engine that runs the current scene (one per process at a time).
    static Engine* current();

protected:
    // Subsystems register their services through the engine's core.
    template <class S>
    void provide(S* service) {
        services_[std::type_index(typeid(S))] = service;
    }
    static void set_current(Engine* engine);

private:
    std::unordered_map<std::type_index, void*> services_;
};

}  // namespace hl
