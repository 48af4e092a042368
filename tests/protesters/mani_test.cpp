// The remaining-protester display: shown with the count while running, hidden otherwise.
#include "protesters/mani.h"

#include <gtest/gtest.h>

#include "engine_api/scene.h"
#include "engine_api/ui.h"
#include "tests/protesters/protester_fixture.h"

namespace protesters_test {
namespace {

// Steps the game through every listed state, one frame each, and checks that the count object is
// active in the running state alone. The display component sits on the canvas, which the test
// leaves active, while the object it switches is a child.
TEST_F(ProtesterTest, RemainingProtestersShowOnlyWhileRunning) {
    build([](hl::Scene& s) {
        hl::GameObject* canvas = s.create_object("CanvasMani");
        canvas->add_component<hl::Canvas>();
        canvas->add_component<Mani>();
        hl::GameObject* count = s.create_object("Mani", canvas);
        count->add_component<hl::Text>();
        s.create_object("Etiqueta", count)->add_component<hl::Text>()->text = "剩余公民";
    });
    hl::GameObject* count = find("CanvasMani")->find_child("Mani");
    // Running comes twice, so the count must also return after having been hidden.
    for (GameState state : {GameState::Start, GameState::Running, GameState::Ended, GameState::Main,
                            GameState::Pause, GameState::Next, GameState::Running}) {
        gc().estado = state;
        gc().actnumRiot = 7 + static_cast<int>(state);
        frames(1);
        bool running = state == GameState::Running;
        EXPECT_EQ(count->active_self(), running) << static_cast<int>(state);
        // The label is a child of the count, so hiding the parent must hide it too.
        EXPECT_EQ(count->find_child("Etiqueta")->active_in_scene(), running);
        if (running) {
            EXPECT_EQ(count->get_component<hl::Text>()->text, std::to_string(gc().actnumRiot));
        }
    }
}

}  // namespace
}  // namespace protesters_test
