// glTF models as the renderer and the scene loader read them (text form; a leading "glTF" magic picks
// the binary form).
#include <cstring>

#include "engine/render/mesh_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::string file =
        holdline_fuzz::write_input(binary ? "models/m.glb" : "models/m.gltf", data, size);
    hl::render::MeshData mesh;
    hl::render::load_gltf(file, mesh, holdline_fuzz::scratch_dir().string());
    return 0;
}
