/*
 * Gives an object a random look as it wakes, drawing one option for each choice and recording the
 * draws in picked_. Apply then carries out an option's parts on the object and its descendants:
 * model, colour and whether they are active. It can also be called directly with a choice and an
 * option.
 */
#include "engine_api/looks.h"

#include "engine/animation/pose.h"
#include "engine_api/object.h"
#include "engine_api/random.h"
#include "engine_api/reflect.h"
#include "engine_api/renderer.h"

HL_RECORD(hl::LookPart, hl::make_field<hl::LookPart>("path", &hl::LookPart::path),
          hl::make_field<hl::LookPart>("model", &hl::LookPart::model),
          hl::make_field<hl::LookPart>("color", &hl::LookPart::color),
          hl::make_field<hl::LookPart>("setColor", &hl::LookPart::setColor),
          hl::make_field<hl::LookPart>("active", &hl::LookPart::active));
HL_RECORD(hl::LookOption, hl::make_field<hl::LookOption>("parts", &hl::LookOption::parts));
HL_RECORD(hl::LookChoice, hl::make_field<hl::LookChoice>("options", &hl::LookChoice::options));

namespace hl {

HL_REGISTER_COMPONENT(LookVariants) {
    b.field("choices", &LookVariants::choices);
}

namespace {
// One generator serves all objects, so they draw different values from one sequence. The fixed
// seed repeats that sequence each run, so the same order of waking gives the same looks.
Random& looks_random() {
    static Random random(0x10c5);
    return random;
}
}  // namespace

void LookVariants::on_wake() {
    picked_.clear();
    for (size_t c = 0; c < choices.size(); ++c) {
        int option = looks_random().range(0, static_cast<int>(choices[c].options.size()));
        // Stored even for a choice without options, so picked_ stays in step with choices; Apply
        // ignores an option out of range.
        picked_.push_back(option);
        Apply(static_cast<int>(c), option);
    }
}

void LookVariants::Apply(int choice, int option) {
    if (choice < 0 || choice >= static_cast<int>(choices.size())) return;
    const auto& options = choices[choice].options;
    if (option < 0 || option >= static_cast<int>(options.size())) return;
    // Nothing set by an earlier option is undone, so an option must itself list each part it wants
    // hidden.
    for (const LookPart& part : options[option].parts) {
        GameObject* target = descendant(object(), part.path);
        if (!target) continue;
        if (MeshRenderer* mesh = target->get_component<MeshRenderer>()) {
            if (!part.model.empty()) {
                mesh->shape = MeshRenderer::Shape::Model;
                mesh->model = part.model;
            }
            if (part.setColor) mesh->SetColor(part.color);
        }
        // The object's own active flag is left alone, so a look cannot switch off the object that
        // carries it.
        if (target != &object()) target->set_active(part.active);
    }
}

}  // namespace hl
