// Saved-preferences files as the game loads them, then one change written back.
#include <filesystem>

#include "engine/platform/file_prefs.h"
#include "engine/platform/log_sink.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (hl::set_log_to_stderr(false), true);
    (void)quiet;
    const std::string file = holdline_fuzz::write_input("prefs/prefs.json", data, size);
    {
        hl::FilePrefs prefs(file);
        prefs.set_int("fuzz", static_cast<int32_t>(size));
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(file).parent_path(), ec);  // damaged copies too
    return 0;
}
