// A fresh directory under the system's temporary directory, unique to this test run (mkdtemp), removed
// with everything in it when the TempDir goes. Tests never share one, so parallel runs cannot collide.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace hl::test {

class TempDir {
public:
    // `label` starts the directory's name, to tell whose it is when one is left behind.
    explicit TempDir(const std::string& label = "holdline_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (label + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

}  // namespace hl::test
