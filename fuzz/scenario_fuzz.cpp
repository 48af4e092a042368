// Scenario files as the runner reads them before anything runs: lines, words, paths and values.
#include <string_view>

#include "engine/scenario/scenario_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hl::parse_scenario(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
