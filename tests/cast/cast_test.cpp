// The cast and the props: the generated models, the figures' templates and their dressing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/render/mesh_data.h"
#include "engine_api/animation.h"
#include "engine_api/looks.h"
#include "engine_api/object.h"
#include "engine_api/random.h"
#include "engine_api/renderer.h"
#include "tests/support/test_engine.h"

namespace fs = std::filesystem;

namespace {

const fs::path kContent = HOLDLINE_CONTENT_DIR;

// Binary mode keeps the bytes as they are, which the comparison with the generator's output relies
// on. A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every model path a scene or template file names.
std::set<std::string> named_models() {
    std::set<std::string> out;
    // The group inside the quotes captures the bare path, relative to the content directory; the
    // set drops repeats.
    std::regex model("\"(models/[^\"]+\\.gltf)\"");
    for (const char* dir : {"templates", "scenes"})
        for (const auto& f : fs::directory_iterator(kContent / dir)) {
            // The text needs a variable of its own because the regex iterator keeps pointing into
            // it.
            std::string text = read(f.path());
            for (std::sregex_iterator it(text.begin(), text.end(), model), end; it != end; ++it)
                out.insert((*it)[1]);
        }
    return out;
}

// Checks the union of the models named in scenes or templates and those on disk. A named model
// with no file fails to load, and a file nobody names is still checked.
TEST(CastModels, EveryModelLoadsWithItsTrianglesFacingOutwards) {
    std::set<std::string> models = named_models();
    for (const auto& f : fs::directory_iterator(kContent / "models"))
        models.insert("models/" + f.path().filename().string());
    // Guards against a loop that passes because it found next to nothing to check.
    ASSERT_GE(models.size(), 20u);
    for (const std::string& m : models) {
        hl::render::MeshData data;
        ASSERT_EQ(hl::render::load_gltf((kContent / m).string(), data), "") << m;
        ASSERT_FALSE(data.indices.empty()) << m;
        int inward = 0;
        for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
            const auto &a = data.vertices[data.indices[t]], &b = data.vertices[data.indices[t + 1]],
                       &c = data.vertices[data.indices[t + 2]];
            // The cross product gives the side the winding faces, and the first corner's stored
            // normal gives the side meant to be outside. Corners (0,0,0), (1,0,0), (0,1,0) give
            // (0,0,1), which agrees with a +z normal; swapping the last two gives (0,0,-1) and
            // counts as inward. A product of zero is not counted.
            hl::Vec3 face = hl::cross(b.position - a.position, c.position - a.position);
            if (hl::dot(face, a.normal) < 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << m;
    }
}

// The checked-in models are what the generator makes now: a change to it is followed by a rebuild.
TEST(CastModels, TheGeneratorRebuildsTheCheckedInModels) {
    // The process id keeps test runs going on at the same time out of each other's directory. It
    // is cleared first because a leftover file from an earlier process with that id would show up
    // as an extra model.
    fs::path dir = fs::temp_directory_path() / ("holdline_kit_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string command = std::string("'") + HOLDLINE_KIT + "' '" + dir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> made, kept;
    for (const auto& f : fs::directory_iterator(dir)) made.insert(f.path().filename().string());
    for (const auto& f : fs::directory_iterator(kContent / "models"))
        kept.insert(f.path().filename().string());
    // Comparing the sets of names catches both a model that was never checked in and a checked-in
    // one the generator no longer makes.
    EXPECT_EQ(made, kept);
    // Compared as a plain truth value, so a mismatch reports the model's name and not two whole
    // files.
    for (const std::string& name : made)
        EXPECT_TRUE(read(dir / name) == read(kContent / "models" / name)) << name << " is out of date";
    fs::remove_all(dir);
}

std::set<std::string> state_names(const hl::Animator& a) {
    std::set<std::string> out;
    for (const auto& s : a.states) out.insert(s.name);
    return out;
}

// The mean of a model's material colours, by vertex: how much of a renderer's colour shows through.
float mean_shade(const std::string& model) {
    // Averages the three channels of each vertex and then the vertices, so finely divided areas
    // weigh more than their size: a single colour of (0.9, 0.6, 0.9) gives 0.8. An empty model
    // gives 0, which fails the brightness check.
    hl::render::MeshData data;
    EXPECT_EQ(hl::render::load_gltf((kContent / model).string(), data), "");
    float sum = 0;
    for (const auto& v : data.vertices) sum += (v.color.x + v.color.y + v.color.z) / 3;
    return data.vertices.empty() ? 0 : sum / data.vertices.size();
}

TEST(CastTemplates, FiguresCarryTheirClipsLooksAndMarkings) {
    hl::test::TestEngine engine;
    ASSERT_EQ(engine.core->load_scene("Level"), "");
    hl::Scene& scene = engine.scene();
    const std::set<std::string> protester_clips = {"Quieto", "Caminar", "Correr", "Impacto", "Muerte"};
    for (const char* id : {"protester", "protester-slow"}) {
        hl::GameObject* t = scene.find_template(id);
        ASSERT_TRUE(t) << id;
        auto* animator = t->get_component<hl::Animator>();
        ASSERT_TRUE(animator) << id;
        // The sets must be equal, so an extra clip fails just as a missing one does.
        EXPECT_EQ(state_names(*animator), protester_clips) << id;
        for (const auto& s : animator->states)
            if (s.name == animator->walkState || s.name == animator->runState) {
                // A stride clip plays at ground speed divided by moveSpeed, so the feet keep pace
                // with the ground only if this is above zero.
                EXPECT_GT(s.moveSpeed, 0) << s.name;
            }
        // Dressed from at least six looks of skin, four of clothing; every torso light enough that the
        // health colour set on the root reads on it.
        auto* looks = t->get_component<hl::LookVariants>();
        ASSERT_TRUE(looks) << id;
        // Stops the test here if choices are missing, since the lines below index into the list.
        ASSERT_GE(looks->choices.size(), 4u);
        EXPECT_GE(looks->choices[0].options.size(), 4u);
        EXPECT_GE(looks->choices[1].options.size(), 6u);
        for (const auto& option : looks->choices[0].options) {
            // An empty path means the object that carries the looks, which is where the health
            // colour goes. at(0) throws when an option has no parts, so the index below it is in
            // range.
            ASSERT_EQ(option.parts.at(0).path, "");
            EXPECT_GT(mean_shade(option.parts[0].model), 0.75f) << option.parts[0].model;
        }
        for (const auto& choice : looks->choices)
            for (const auto& option : choice.options)
                for (const auto& part : option.parts)
                    EXPECT_TRUE(part.path.empty() || t->find_child("Figura")) << part.path;
    }
    const std::set<std::string> officer_clips = {"Caminar", "Correr", "Golpe", "Lanzar", "Impacto", "Muerte"};
    hl::GameObject* cop = scene.find_template("police-officer");
    ASSERT_TRUE(cop);
    hl::GameObject* player = scene.find("Player");
    ASSERT_TRUE(player);
    struct Officer {
        hl::GameObject* model;
        const char* idle;
        bool marked;  // the squad's reflective band
    };
    for (const Officer& o : {Officer{cop->find_child("Modelo"), "Idle", true},
                             Officer{player->find_child("Body"), "Quieto", false}}) {
        ASSERT_TRUE(o.model);
        auto* animator = o.model->get_component<hl::Animator>();
        ASSERT_TRUE(animator);
        // The squad officer and the player share six clips and differ only in the name of the idle
        // one, which must also come first in the list of states.
        std::set<std::string> want = officer_clips;
        want.insert(o.idle);
        EXPECT_EQ(state_names(*animator), want) << o.idle;
        EXPECT_EQ(animator->states.front().name, o.idle);
        hl::GameObject* figure = o.model->find_child("Figura");
        ASSERT_TRUE(figure);
        // Works both ways: the squad's figure must have the band and the player's must not.
        EXPECT_EQ(figure->find_child("Marca") != nullptr, o.marked) << o.idle;
    }
}

struct LooksFixture : ::testing::Test {
    hl::test::TestEngine engine;
    hl::GameObject* root = nullptr;

    // Returns null when built without looks. Each call replaces the scene and points root at the
    // new one, so pointers taken from an earlier build must not be used again.
    hl::LookVariants* build(bool with_looks) {
        hl::LookVariants* looks = nullptr;
        engine.core->load_scene_with("Looks", [&](hl::Scene& s) {
            root = s.create_object("Root");
            root->add_component<hl::MeshRenderer>();
            s.create_object("Head", root)->add_component<hl::MeshRenderer>();
            s.create_object("Hat", root);
            // Both variants create the same objects up to here, so a difference in the random
            // sequence can come only from the dressing.
            if (!with_looks) return;
            looks = root->add_component<hl::LookVariants>();
            // The two flags at the end say whether the part's colour is applied and whether its
            // object is active: the torso leaves the colour alone, the skin sets it, and the bare
            // option hides the hat.
            hl::LookPart torso{"", "models/a.gltf", hl::Color::white(), false, true};
            hl::LookPart skin{"Head", "", hl::Color(0.5f, 0.4f, 0.3f, 1), true, true};
            hl::LookPart bare{"Hat", "", hl::Color::white(), false, false};
            hl::LookPart nobody{"No/One", "models/b.gltf", hl::Color::red(), true, false};
            // Two choices, with two and three options, which give the upper limits for the picks
            // checked below.
            looks->choices = {{{{{torso}}, {{nobody}}}}, {{{{skin, bare}}, {{nobody}}, {{nobody}}}}};
        });
        return looks;
    }
};

TEST_F(LooksFixture, OptionsDressTheirPartsAndPickingLeavesTheGameRandomAlone) {
    // The game's random sequence is the same with and without figures being dressed.
    engine.core->random().set_seed(7);
    // The seed is set before each build and one value is drawn after it, so a draw from the game's
    // generator during dressing would shift the second value.
    build(false);
    float plain = engine.core->random().value();
    engine.core->random().set_seed(7);
    auto* looks = build(true);
    EXPECT_EQ(engine.core->random().value(), plain);
    ASSERT_EQ(looks->picked().size(), 2u);
    EXPECT_LT(looks->picked()[0], 2);
    EXPECT_LT(looks->picked()[1], 3);

    auto* mesh = root->get_component<hl::MeshRenderer>();
    auto* head = root->find_child("Head")->get_component<hl::MeshRenderer>();
    mesh->SetColor(hl::Color::green());  // what the game sets stays
    // Applied by hand because the random pick may have landed on an option whose path finds
    // nothing, which leaves the root undressed.
    looks->Apply(0, 0);
    EXPECT_EQ(mesh->shape, hl::MeshRenderer::Shape::Model);
    EXPECT_EQ(mesh->model, "models/a.gltf");
    EXPECT_EQ(mesh->color, hl::Color::green());
    looks->Apply(1, 0);
    EXPECT_EQ(head->color, hl::Color(0.5f, 0.4f, 0.3f, 1));
    EXPECT_FALSE(root->find_child("Hat")->active_self());
    // A path that finds nothing and indices out of range change nothing.
    for (auto [choice, option] : {std::pair{0, 1}, {1, 2}, {2, 0}, {-1, 0}, {0, 5}, {0, -1}})
        looks->Apply(choice, option);
    // Of the pairs just tried, (0, 1) and (1, 2) are valid options whose path finds no object, and
    // the other four are out of range. The second model or a red root here would mean that one of
    // them had dressed something.
    EXPECT_EQ(mesh->model, "models/a.gltf");
    EXPECT_EQ(mesh->color, hl::Color::green());
}

}  // namespace
