// The examples in the documentation run: every JSON example under docs/ loads as a scene file, and every
// command line the README shows that can run without a window exits with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/scene_loader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Example {
    std::string where;  // file:line
    std::string text;
};

// The ```json blocks of every Markdown file under docs/.
std::vector<Example> json_examples() {
    std::vector<Example> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(HOLDLINE_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() != ".md") continue;
        const std::vector<std::string> lines = lines_of(read_text(entry.path()));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != "```json") continue;
            Example e{entry.path().filename().string() + ":" + std::to_string(i + 1), ""};
            for (++i; i < lines.size() && lines[i] != "```"; ++i) e.text += lines[i] + "\n";
            out.push_back(e);
        }
    }
    return out;
}

// The command lines the README shows, indented or in `backquotes`, that start the game's binary with real
// arguments: no placeholder (`[...]`, `A | B`, an upper-case word such as FILE) and nothing that needs a
// window.
std::vector<std::string> readme_commands() {
    std::vector<std::string> shown;
    for (const std::string& line : lines_of(read_text(fs::path(HOLDLINE_SOURCE_DIR) / "README.md"))) {
        if (line.rfind("    ", 0) == 0) shown.push_back(line);
        for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
            const size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            shown.push_back(line.substr(open + 1, close - open - 1));
            open = close;
        }
    }
    std::vector<std::string> out;
    for (const std::string& line : shown) {
        std::istringstream words(line);
        std::string program, word, args;
        words >> program;
        if (program != "holdline" && program != "./build/release/holdline") continue;
        bool runnable = true;
        while (words >> word) {
            const bool placeholder =
                word.find_first_of("[]|") != std::string::npos ||
                word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
            if (placeholder || word == "--window" || word == "--windowed") runnable = false;
            args += " " + word;
        }
        if (runnable) out.push_back(args);
    }
    return out;
}

TEST(Docs, EveryJsonExampleLoadsAsASceneFile) {
    const std::vector<Example> examples = json_examples();
    EXPECT_FALSE(examples.empty());
    const hl::test::TempDir dir("holdline_docs");
    for (size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE(examples[i].where);
        const fs::path file = dir / ("example" + std::to_string(i) + ".json");
        std::ofstream(file) << examples[i].text;
        hl::test::TestEngine engine;
        std::string error;
        engine.core->load_scene_with("example", [&](hl::Scene& s) {
            error = hl::load_scene_file(file.string(), HOLDLINE_CONTENT_DIR, s);
        });
        EXPECT_EQ(error, "");
    }
}

TEST(Docs, EveryHeadlessCommandLineOfTheReadmeRuns) {
    const std::vector<std::string> commands = readme_commands();
    EXPECT_FALSE(commands.empty());
    const hl::test::TempDir dir("holdline_readme");
    for (const std::string& args : commands) {
        SCOPED_TRACE("holdline" + args);
        // Run from the repository, as the README does, with saved data kept out of the user's own.
        const std::string output = (dir / "output.txt").string();
        const std::string command = "cd '" HOLDLINE_SOURCE_DIR "' && XDG_DATA_HOME='" + dir.path().string() +
                                    "' SDL_AUDIODRIVER=dummy '" HOLDLINE_BINARY "'" + args + " >'" + output +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(output);
    }
}

}  // namespace
