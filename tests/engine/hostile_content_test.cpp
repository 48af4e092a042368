// Hostile and damaged content: scene files, scene lookup and glTF models that once crashed, hung, ran out
// of memory or passed silently. Each case is the reproduction that found the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/render/mesh_data.h"
#include "tests/support/test_engine.h"

namespace fs = std::filesystem;
using hl::test::TestEngine;

namespace {

// A fresh content directory of its own for each test (several worktrees run the tests at once).
class HostileContent : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's in the string it is given with a unique ending, which is why it
    // gets the string's own writable buffer. It returns null on failure, and the ASSERT then ends
    // the setup before dir_ is set.
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "holdline_hostile_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::create_directories(dir_ / "scenes");
    }
    void TearDown() override {
        // With an error code remove_all reports a failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Creates the parent directories, replaces a file of the same name and returns the full path.
    // The stream is a temporary, so the file is closed and complete before the path is handed out.
    std::string write(const std::string& rel, const std::string& text) {
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Returns the loader's message, "" when the file loaded. Each call starts its own engine, so a
    // case that fails halfway leaves nothing behind for the next.
    std::string load(const std::string& rel, const std::string& text) {
        std::string file = write(rel, text);
        TestEngine engine(dir_.string());
        std::string error;
        // The fill callback returns nothing, so the message leaves it through the captured
        // variable.
        engine.core->load_scene_with(
            "x", [&](hl::Scene& s) { error = hl::load_scene_file(file, dir_.string(), s); });
        return error;
    }
    fs::path dir_;
};

std::string repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// n objects each the only child of the one before.
std::string nested_children(int n) {
    // nested_children(1) is {"objects": [{"children": [{}]}]}: the empty object in the middle
    // comes on top of the n around it. Each of the n adds two levels of JSON, an object and a
    // list.
    return R"({"objects": [)" + repeat(n, R"({"children": [)") + "{}" + repeat(n, "]}") + "]}";
}

// Templates t0 .. t(n-1), each instancing the next `copies` times; one root instances t0.
std::string template_chain(int n, int copies) {
    // template_chain(2, 1) gives t0 with the child {"instance": "t1"}, then t1 with no children,
    // and a root that instances t0.
    std::string out = R"({"templates": [)";
    for (int i = 0; i < n; ++i) {
        out += (i ? ", " : "") + std::string(R"({"id": "t)") + std::to_string(i) + R"(", "children": [)";
        // The last template gets no children, so the chain ends there and never names a template
        // that does not exist.
        for (int c = 0; c < copies && i + 1 < n; ++c)
            out += (c ? ", " : "") + std::string(R"({"instance": "t)") + std::to_string(i + 1) + "\"}";
        out += "]}";
    }
    return out + R"(], "objects": [{"instance": "t0"}]})";
}

TEST_F(HostileContent, SceneFilesPastTheLimitsAreRefusedBeforeTheyAreBuilt) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // "" when the file loads
    };
    // Left open after the field's name. The case that uses it appends the lists and then the
    // brackets that close the fields, the component, the object and the file.
    const std::string probe_list = R"({"objects": [{"components": [{"type": "Probe", "fields": {"numbers": )";
    // Each case is meant to meet one limit. 70 nested children make about 140 levels of JSON,
    // under 256, so the object limit answers; 10,000 meet the value limit first. The template of
    // 40 levels and the 40 around its instance pass alone but not together. Four instances per
    // template over 20 templates stay within 32 deep, yet the last level alone would hold 4^19
    // objects; ten doubling templates make only 1,023 instances.
    const Case cases[] = {
        {"10,000 nested children", nested_children(10000), "values nest deeper than 256 levels"},
        {"70 nested children", nested_children(70), "at /objects/0: objects nest deeper than 64 levels"},
        {"40 nested children in a template instanced 40 deep",
         R"({"templates": [{"id": "deep", "children": [)" + repeat(40, R"({"children": [)") + "{}" +
             repeat(40, "]}") + R"(]}], "objects": [)" + repeat(40, R"({"children": [)") +
             R"({"instance": "deep"})" + repeat(40, "]}") + "]}",
         "at /objects/0: objects nest deeper than 64 levels"},
        {"60 nested children", nested_children(60), ""},
        {"20,000 chained templates", template_chain(20000, 1),
         "templates instance each other more than 32 deep"},
        {"30 chained templates", template_chain(30, 1), ""},
        {"40 templates doubling", template_chain(40, 2), "templates instance each other more than 32 deep"},
        {"20 templates each instancing the next 4 times", template_chain(20, 4),
         "at /templates/0: the scene expands to more than 100000 objects"},
        {"10 templates doubling", template_chain(10, 2), ""},
        {"30,000 nested lists in a field", probe_list + repeat(30000, "[") + repeat(30000, "]") + "}}]}]}",
         "values nest deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        std::string error = load("bad.json", c.text);
        // An empty message marks a case just inside the limits, which must load without any error.
        if (*c.message == '\0') {
            EXPECT_EQ(error, "") << c.what;
            continue;
        }
        // A refusal has to name the file as well as the reason, so the two are looked for
        // separately.
        EXPECT_NE(error.find((dir_ / "bad.json").string() + ":"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(HostileContent, ValuesThatUsedToPassSilentlyAreErrorsNamingTheField) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // The messages give the place as a path into the JSON, counted from 0: position/1 is the
    // second number. 1e39 and 1e300 fit a double and parse, but exceed the largest float, about
    // 3.4e38. 1e400 exceeds even a double and so fails as a JSON error, with a line and column
    // instead of a path.
    const Case cases[] = {
        {"1e39 in a float", R"({"objects": [{"components": [{"type": "Probe", "fields": {"real": 1e39}}]}]})",
         "at /objects/0/components/0/fields/real: the number 1e+39 is too large for a float"},
        {"1e300 in a vector", R"({"objects": [{"position": [0, 1e300, 0]}]})",
         "at /objects/0/position/1: the number 1e+300 is too large"},
        {"-1e39 in a colour",
         R"({"objects": [{"components": [{"type": "Probe", "fields": {"tint": [1, -1e39, 0]}}]}]})",
         "fields/tint/1: the number -1e+39 is too large"},
        {"component on an object reference",
         R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"target": {"ref": "a", "component": "Probe"}}}]}]})",
         "fields/target/component: \"component\" belongs to component references"},
        {"unknown key in a reference",
         R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"partner": {"ref": "a", "kind": 1}}}]}]})",
         "fields/partner/kind: unknown key \"kind\""},
        {"broken JSON in plain words", "{\"objects\": [{]}",
         "not valid JSON at line 1, column 15: syntax error"},
        {"number beyond a double", "{\"objects\": [\n{\"position\": [0, 1e400, 0]}]}",
         "not valid JSON at line 2, column 22: number overflow parsing '1e400'"},
        {"sound clip leaving the content directory",
         R"({"objects": [{"components": [{"type": "AudioSource", "fields": {"clip": "../../etc/passwd.wav"}}]}]})",
         "fields/clip: sound clip \"../../etc/passwd.wav\" leaves the content directory"},
        {"missing sound clip",
         R"({"objects": [{"components": [{"type": "AudioSource", "fields": {"clip": "sounds/nope.wav"}}]}]})",
         "fields/clip: sound clip \"sounds/nope.wav\" names no file"},
        {"missing model",
         R"({"objects": [{"components": [{"type": "MeshRenderer", "fields": {"shape": "Model", "model": "models/nope.gltf"}}]}]})",
         "fields/model: model \"models/nope.gltf\" names no file"},
        {"absolute model path",
         R"({"objects": [{"components": [{"type": "MeshRenderer", "fields": {"model": "/etc/passwd"}}]}]})",
         "fields/model: model \"/etc/passwd\" must be a path inside the content directory"},
        {"damaged model",
         R"({"objects": [{"components": [{"type": "MeshRenderer", "fields": {"model": "m.gltf"}}]}]})",
         "fields/model: model \"m.gltf\": "},
    };
    // The damaged model has to exist before the loop, or its case would end in "names no file"
    // like the missing one. The expected text stops at the colon, leaving the parser's own wording
    // open.
    write("m.gltf", "{ not a model");
    for (const Case& c : cases) {
        std::string error = load("bad.json", c.text);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the file's path.
        EXPECT_EQ(error.rfind((dir_ / "bad.json").string() + ": ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The JSON library starts its exception texts with this tag; it must not show through in
        // the message.
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << c.what << ": " << error;
    }
    // Clips rendered by the build and models in the content directory still load.
    write("models/tri.gltf", R"({"asset": {"version": "2.0"},
        "buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", "byteLength": 36}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "nodes": [{"mesh": 0}]})");
    // The model was written just above, but no sounds/music.wav was, so that clip has to be found
    // somewhere other than in this test's directory.
    EXPECT_EQ(
        load("good.json",
             R"({"objects": [{"components": [{"type": "AudioSource", "fields": {"clip": "sounds/music.wav"}},
                                                    {"type": "MeshRenderer", "fields": {"model": "models/tri.gltf"}}]}]})"),
        "");
}

TEST_F(HostileContent, SceneLookupTakesRegularFilesAndExplainsWhatItSkipped) {
    // A directory whose name ends like a scene file's; the lookup must pass over it.
    fs::create_directories(dir_ / "scenes" / "folder.json");
    // Opening a pipe for reading normally blocks until someone writes to it. Nobody does here, so
    // a lookup that opened it would hang the test.
    ASSERT_EQ(mkfifo((dir_ / "scenes" / "pipe.json").c_str(), 0600), 0);
    write("scenes/named.json", R"({"scene": "Named", "objects": [{"name": "A"}]})");
    write("scenes/plain.json", R"({"objects": [{"name": "B"}]})");
    // Cut off in the middle of the list. The name "Level" is there to read in the text, but the
    // file does not parse.
    write("scenes/level.json", R"({"scene": "Level", "objects": [)");
    // Made after the files are in place, so the test does not depend on when the folder is read.
    hl::SceneFiles files(dir_.string());
    std::string error;
    EXPECT_EQ(files.resolve("Named", error), (dir_ / "scenes" / "named.json").string()) << error;
    // No "scene" key: the name is the file name.
    EXPECT_EQ(files.resolve("plain", error), (dir_ / "scenes" / "plain.json").string()) << error;
    // A broken file cannot say its name: the lookup reports why it could not be read.
    EXPECT_EQ(files.resolve("Level", error), "");
    // Two parts are expected in the one message: that no scene has the name, and which file was
    // skipped and why.
    EXPECT_NE(error.find("no scene named \"Level\""), std::string::npos) << error;
    EXPECT_NE(error.find("level.json: not valid JSON at line 1"), std::string::npos) << error;
    // A path to something that is not a regular file is refused at once, never opened.
    for (const char* path : {"scenes/pipe.json", "scenes/folder.json"}) {
        // Both ways in are tried: the engine with a path relative to the content directory, then
        // the loader with the full path. Each refuses in its own words.
        TestEngine engine(dir_.string());
        error = engine.core->load_scene(path);
        EXPECT_NE(error.find("no scene file"), std::string::npos) << path << ": " << error;
        error = hl::load_scene_file((dir_ / path).string(), dir_.string(), engine.scene());
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << path << ": " << error;
    }
}

TEST_F(HostileContent, GltfModelsAreCheckedBeforeTheyAreRead) {
    // The start shared by most cases, left open so that each can add its accessors and nodes and
    // close the object. The second buffer view, 12 bytes long, serves only the huge index count.
    const std::string head = R"({"asset": {"version": "2.0"},
        "buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", "byteLength": 36}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteLength": 12}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],)";
    // Three positions of three 4-byte floats take 36 bytes, exactly the length of view 0, so the
    // positions give no cause for refusal.
    const std::string position =
        R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],)";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Reaching a node twice is refused even without a cycle: in the second case nodes 0 and 1
    // merely share the child 2. In the third, node 0 is the only one there is, so child 7 leads
    // nowhere.
    const Case cases[] = {
        {"node cycle",
         head + position + R"("nodes": [{"mesh": 0, "children": [0, 0]}], "scenes": [{"nodes": [0]}]})",
         "node 0 is reached twice"},
        {"node under two parents",
         head + position +
             R"("nodes": [{"children": [2]}, {"children": [2]}, {"mesh": 0}], "scenes": [{"nodes": [0, 1]}]})",
         "node 2 is reached twice"},
        {"missing child", head + position + R"("nodes": [{"mesh": 0, "children": [7]}]})",
         "node 7 does not exist"},
        {"huge index count",
         head + R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
             {"bufferView": 1, "componentType": 5125, "count": 4000000000, "type": "SCALAR"}],
             "nodes": [{"mesh": 0}]})",
         ""},  // the primitive below names the accessor
        {"buffer outside the content directory",
         R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "../../outside.bin", "byteLength": 36}]})",
         "outside the content directory"},
    };
    // From models/sub, "../../outside.bin" leads to this very file, and its 36 bytes match the
    // stated length. The buffer can therefore be refused only for where it lies, not for being
    // missing or too short.
    write("outside.bin", std::string(36, '\0'));
    for (const Case& c : cases) {
        std::string text = c.text;
        std::string message = c.message;
        if (message.empty()) {  // point the mesh's indices at the oversized accessor
            // The 16 characters replaced are {"POSITION": 0}} with both closing braces. The new
            // text puts "indices" between them, so it lands in the primitive and not among its
            // attributes.
            text.replace(text.find(R"({"POSITION": 0}})"), 16, R"({"POSITION": 0}, "indices": 1})");
            // The count comes from the file and the view holds 12 bytes, so it must be refused by
            // comparing the two, before room is made for that many indices.
            message = "index accessor 1 holds 4000000000 elements, more than its buffer view holds";
        }
        std::string path = write("models/sub/m.gltf", text);
        hl::render::MeshData mesh;
        // The last argument is the directory the model's buffers must stay in. It is models, one
        // level above the model's own folder.
        std::string error = hl::render::load_gltf(path, mesh, (dir_ / "models").string());
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(message), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
