// The soak command: its scene check finds what is not finite, and the command reports what it could not
// do with the exit statuses the README gives.
#include "app/soak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "engine_api/navigation.h"
#include "engine_api/object.h"
#include "engine_api/physics.h"
#include "tests/support/test_engine.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Soak, SceneCheckNamesTheFirstValueThatIsNotFinite) {
    // Each row spoils a single value, so the report should hold one finding and name the object
    // and value in it.
    struct Case {
        const char* what;
        std::function<void(hl::Scene&)> spoil;  // null: the scene stays sound
        const char* report;                     // "" or a piece of the report
    };
    const Case cases[] = {
        {"sound scene", nullptr, ""},
        {"child position",
         [](hl::Scene& s) {
             s.find("Crowd")->child(0)->set_local_position({1, kNaN, 0});
         },
         "Crowd/Walker position"},
        // The physics world keeps the velocity of a body in play finite; a body out of play keeps its own.
        {"body velocity",
         [](hl::Scene& s) {
             s.find_any("Parked")->get_component<hl::Body>()->set_velocity({kInf, 0, 0});
         },
         "Parked body velocity"},
        {"body angular velocity",
         [](hl::Scene& s) {
             s.find_any("Parked")->get_component<hl::Body>()->set_angular_velocity({0, 0, kNaN});
         },
         "Parked body angular velocity"},
        {"rotation",
         [](hl::Scene& s) {
             s.find("Ball")->set_local_rotation({0, kNaN, 0, 1});
         },
         "Ball rotation"},
        {"scale",
         [](hl::Scene& s) {
             s.find("Ball")->set_local_scale({1, 1, -kInf});
         },
         "Ball scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine and scene for each row, so a value spoilt by one row cannot show up in
        // the report of the next.
        hl::test::TestEngine engine;
        engine.core->load_scene_with("Check", [](hl::Scene& s) {
            s.create_object("Ground")->add_component<hl::PlaneVolume>();
            hl::GameObject* ball = s.create_object("Ball");
            ball->set_position({0, 2, 0});
            ball->add_component<hl::SphereVolume>();
            ball->add_component<hl::Body>();
            hl::GameObject* walker = s.create_object("Walker", s.create_object("Crowd"));
            walker->add_component<hl::NavAgent>();
            hl::GameObject* parked = s.create_object("Parked");
            // Deactivated before the body is added, so the body is out of play and the infinite or
            // NaN velocity set on it later is still there for the check to find.
            parked->set_active(false);
            parked->add_component<hl::Body>();
        });
        // The frames run before the spoiling and the check follows it directly, so no simulation
        // step can overwrite the bad value or spread it to others.
        engine.frames(2);
        // The sound scene has an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.spoil) c.spoil(engine.scene());
        const std::string report = holdline_app::non_finite_report(engine.scene());
        if (*c.report == '\0') {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
            // rfind with position 0 matches at the very start of the report only. The count in the
            // text matters too: one spoilt value must not be counted twice, for instance as a
            // local and as a world position.
            EXPECT_EQ(report.rfind("1 value is not finite", 0), 0u) << report;
        }
    }
}

// Runs the program through the shell and returns its standard output and error output as one text.
// When popen fails, `status` is left as the caller set it.
std::string run(const std::string& args, int& status) {
    std::string out;
    // The dummy audio driver lets the run work on a machine without sound. The binary's path is
    // quoted, while `args` is not, so the shell splits it into separate options.
    const std::string command = "SDL_AUDIODRIVER=dummy '" HOLDLINE_BINARY "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    const int raw = pclose(p);
    // pclose returns a wait status, not the exit code, so it has to be unpacked. A run ended by a
    // signal has no exit code and gives -1, which matches no row.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(Soak, BadValuesAndRunsTooShortAreReported) {
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    // Status 2 stands for options refused before any run, status 1 for a run that took place and
    // failed its check. The values 0 and 100000001 lie just outside the accepted range, and 1e5
    // must be refused as a whole instead of being read as 1.
    const Case cases[] = {
        {"--soak", 2, "option --soak needs a value"},
        {"--soak abc", 2, "option --soak needs a number of frames from 1 to 100000000, not \"abc\""},
        {"--soak 0", 2, "option --soak needs a number of frames from 1 to 100000000, not \"0\""},
        {"--soak 1e5", 2, "not \"1e5\""},
        {"--soak 100000001", 2, "not \"100000001\""},
        {"--soak 50 --seed -1", 2, "option --seed needs a whole number"},
        {"--soak 50 --scene Flock", 2, "takes no --scene"},
        {"--soak 50 --scenario x.scn", 2, "options --soak and --scenario exclude each other"},
        // Far too short to reach the end of a level: the state check fails it, with the counts.
        {"--soak 50", 1,
         "never reached state Running, state Ended, state Pause, state Next, menu, banner, race, riot, "
         "mission"},
    };
    for (const Case& c : cases) {
        // A value no row expects, so a command that could not be started fails the status check.
        int status = -2;
        const std::string out = run(c.args, status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
