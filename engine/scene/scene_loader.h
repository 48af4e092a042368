// Scene files: JSON descriptions of a scene's objects, templates and component values.
// The format is documented in docs/scene-format.md. The loader checks everything; each error names the
// file, the JSON path and what was expected.
#pragma once

#include <string>

#include "engine/core/core.h"

namespace hl {

// Limits on what one scene file may describe (docs/scene-format.md), far above what the game ships and
// well inside what the loader's stack and memory survive. Going past one is a load error.
inline constexpr int kSceneMaxJsonDepth = 256;     // arrays and objects inside each other
inline constexpr int kSceneMaxObjectDepth = 64;    // levels of the object tree, instances included
inline constexpr int kSceneMaxTemplateDepth = 32;  // templates instancing templates instancing ...
inline constexpr long kSceneMaxObjects = 100000;   // objects and template objects one file expands to

// Finds scene files by scene name or path inside a content directory and loads them.
class SceneFiles {
public:
    explicit SceneFiles(std::string content_dir);

    const std::string& content_dir() const { return content_dir_; }
    // The file for a scene name ("Level": the file in scenes/ whose "scene" key is Level) or a path
    // (absolute, relative to the working directory, or relative to the content directory).
    // Returns "" and sets `error` when there is none.
    std::string resolve(const std::string& name_or_path, std::string& error) const;
    // Loads into an empty scene; returns "" or the error.
    std::string load(const std::string& name_or_path, Scene& into) const;
    SceneSource source() const;

private:
    std::string content_dir_;
};

// Loads one scene file into an empty scene. Includes and other content paths must stay inside
// `content_dir`. Returns "" or the error ("FILE: at /objects/0/name: expected text, found number").
std::string load_scene_file(const std::string& file, const std::string& content_dir, Scene& into);

// A content-relative path made absolute, or "" with `error` set when it would leave the content
// directory (absolute paths, "..") or names no file.
std::string resolve_content_path(const std::string& content_dir, const std::string& relative,
                                 std::string& error);

}  // namespace hl
