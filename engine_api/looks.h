// A figure's look picked when it wakes: each choice is one of several options, each option a set of
// parts (descendants by path) given a model, a colour or an active flag. Templates use it to dress every
// instance of one figure differently (clothing, skin, hair, placards) without more templates.
//
//     {"type": "LookVariants", "fields": {"choices": [
//        {"options": [{"parts": [{"path": "", "model": "models/a.gltf"}]},
//                     {"parts": [{"path": "", "model": "models/b.gltf"}]}]},
//        {"options": [{"parts": [{"path": "Head", "color": [0.9, 0.7, 0.6], "setColor": true}]},
//                     {"parts": [{"path": "Hat", "active": false}]}]}]}}
//
// The pick comes from a generator of its own, so dressing figures never changes the game's random
// sequence. A path that finds nothing, or a part without a MeshRenderer, changes nothing.
#pragma once

#include <string>
#include <vector>

#include "engine_api/component.h"
#include "engine_api/math.h"

namespace hl {

struct LookPart {
    std::string path;   // "" for the object itself
    std::string model;  // "": the part keeps its model
    Color color = Color::white();
    bool setColor = false;  // colour the part's MeshRenderer with `color`
    bool active = true;
};

struct LookOption {
    std::vector<LookPart> parts;
};

struct LookChoice {
    std::vector<LookOption> options;
};

class LookVariants : public Component {
public:
    std::vector<LookChoice> choices;

    // Dresses the object in option `option` of choice `choice` (out of range: nothing).
    void Apply(int choice, int option);
    // The option picked for each choice when it woke.
    const std::vector<int>& picked() const { return picked_; }

    void on_wake() override;

private:
    std::vector<int> picked_;
};

}  // namespace hl
