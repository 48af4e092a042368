/*
 * Loads a glTF model through tinygltf and flattens it into one MeshData. load_gltf parses the file
 * with callbacks that route reads through Confinement, picks the root nodes, has check_node_tree
 * vet the nodes and accessors they lead to, and only then lets Baker walk the same nodes and
 * append vertices and indices. That order matters: Baker recurses and sizes its index list from
 * accessor counts, relying on limits the check has established. Problems travel back as text, with
 * an empty string meaning success; Baker keeps its own in a field that stops the rest of the walk.
 */
#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stdexcept>

#include "engine/render/mesh_data.h"

namespace hl::render {

namespace {

// Local transform of a node. A full 16-value matrix takes precedence; otherwise the translation,
// rotation and scale that are present are combined, and a node with none of them gets the
// identity.
glm::mat4 node_matrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        glm::mat4 m;
        // glTF and glm both store matrices column by column, so the values copy straight across
        // without a transpose.
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[i]);
        return m;
    }
    // Built as T * R * S, so a point is scaled first, then rotated, then moved. With translation
    // (5,0,0) and scale 2, the point (1,0,0) lands at 7; the other order would give 12.
    glm::mat4 m(1.0f);
    if (n.translation.size() == 3)
        m = glm::translate(m, glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
    // glTF stores a quaternion as x, y, z, w while this glm constructor takes w first, hence
    // element 3 leads.
    if (n.rotation.size() == 4)
        m *= glm::mat4_cast(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                      static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
    if (n.scale.size() == 3) m = glm::scale(m, glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
    return m;
}

// Reads element `i` of a float accessor with `count` components; false when the data is out of range.
bool read_floats(const tinygltf::Model& model, const tinygltf::Accessor& acc, size_t i, int count,
                 float* out) {
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(model.bufferViews.size())) return false;
    if (acc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return false;
    const tinygltf::BufferView& view = model.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) return false;
    const auto& data = model.buffers[view.buffer].data;
    // A view that declares no stride counts as tightly packed, so ByteStride yields the element
    // size, 12 for three floats. An invalid stride comes back as -1.
    int stride = acc.ByteStride(view);
    if (stride <= 0) return false;
    size_t offset = view.byteOffset + acc.byteOffset + i * static_cast<size_t>(stride);
    if (offset + sizeof(float) * count > data.size()) return false;
    // Copied rather than read through a float pointer, because the offset into the byte buffer
    // need not be aligned for float.
    std::memcpy(out, data.data() + offset, sizeof(float) * count);
    return true;
}

// Reads index `i` and widens it to 32 bits, whichever of the three unsigned sizes the file uses.
// Returns false for other component types or a read past the buffer; comparing the value with the
// vertex count is left to the caller.
bool read_index(const tinygltf::Model& model, const tinygltf::Accessor& acc, size_t i, uint32_t& out) {
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(model.bufferViews.size())) return false;
    const tinygltf::BufferView& view = model.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) return false;
    const auto& data = model.buffers[view.buffer].data;
    int stride = acc.ByteStride(view);
    if (stride <= 0) return false;
    size_t offset = view.byteOffset + acc.byteOffset + i * static_cast<size_t>(stride);
    size_t size = tinygltf::GetComponentSizeInBytes(acc.componentType);
    if (offset + size > data.size()) return false;
    const unsigned char* p = data.data() + offset;
    switch (acc.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            out = p[0];
            return true;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            out = v;
            return true;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            std::memcpy(&out, p, 4);
            return true;
        default:
            return false;
    }
}

namespace fs = std::filesystem;

// External buffers are read only from inside the allowed directory, like every content path.
struct Confinement {
    fs::path base;
    bool allows(const std::string& file) const {
        std::error_code ec;
        // Resolves ".." and symbolic links before comparing, so that a path is judged by where it
        // leads and not by how it is spelled. weakly_canonical also accepts a path whose last
        // parts do not exist.
        fs::path full = fs::weakly_canonical(fs::path(file), ec);
        if (ec) return false;
        // Compared component by component, not as text: with base /data/content, a plain prefix
        // test would also accept /data/content2/a.bin, whereas here "content2" differs from
        // "content".
        auto b = base.begin();
        auto f = full.begin();
        for (; b != base.end(); ++b, ++f) {
            if (b->empty()) continue;
            if (f == full.end() || *f != *b) return false;
        }
        return true;
    }
};

// Existence is not confined, so that a path outside is reported as such when it is read.
bool any_exists(const std::string& file, void*) {
    return tinygltf::FileExists(file, nullptr);
}
std::string confined_expand(const std::string& file, void*) {
    // Returned unchanged, so the name that confined_read checks is the name the file gave, with no
    // home directory or variable expansion in between.
    return file;
}
bool confined_read(std::vector<unsigned char>* out, std::string* err, const std::string& file, void* user) {
    // `user` is the Confinement that load_gltf registers with the callbacks. The model file itself
    // is read through here too, not just its external buffers.
    if (!static_cast<Confinement*>(user)->allows(file)) {
        if (err) *err += "\"" + file + "\" is outside the content directory\n";
        return false;
    }
    return tinygltf::ReadWholeFile(out, err, file, nullptr);
}
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}
// Textures are not drawn; their bytes are never decoded.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                void*) {
    // Reporting success lets loading go on; false would make the whole model fail over an image.
    return true;
}

// Roots count as level 1, so a chain of 64 nodes passes and one of 65 is refused. This also bounds
// the recursion in Baker::node.
constexpr int kMaxNodeDepth = 64;

// Every accessor a primitive reads fits inside its buffer view, and the view inside its buffer, so that
// no read or allocation depends on a count the data cannot back.
std::string check_accessor(const tinygltf::Model& model, int index, int want_type, const char* what) {
    const std::string name = std::string(what) + " accessor " + std::to_string(index);
    if (index < 0 || index >= static_cast<int>(model.accessors.size())) return name + " does not exist";
    const tinygltf::Accessor& acc = model.accessors[index];
    if (acc.sparse.isSparse) return name + " is sparse, which is not supported";
    if (acc.type != want_type) return name + " has the wrong element type";
    // Scalar is requested only for index accessors, so it also selects which component types are
    // acceptable: unsigned integers for indices, floats for positions and normals.
    const bool indices = want_type == TINYGLTF_TYPE_SCALAR;
    const bool fits = indices ? (acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                 acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                                 acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
                              : acc.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    if (!fits) return name + " has the wrong component type";
    if (acc.bufferView < 0 || acc.bufferView >= static_cast<int>(model.bufferViews.size()))
        return name + " has no buffer view";
    const tinygltf::BufferView& view = model.bufferViews[acc.bufferView];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
        return name + ": its buffer view has no buffer";
    const size_t buffer_size = model.buffers[view.buffer].data.size();
    // Subtracting after the first comparison avoids adding two file-supplied sizes, whose sum
    // could wrap around and appear to fit.
    if (view.byteOffset > buffer_size || view.byteLength > buffer_size - view.byteOffset)
        return name + ": its buffer view runs past the end of its buffer";
    const int stride = acc.ByteStride(view);
    if (stride <= 0) return name + " has an invalid byte stride";
    // An empty accessor reads nothing, and leaving here keeps `acc.count - 1` below from wrapping
    // to a huge number.
    if (acc.count == 0) return "";
    const size_t element = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(acc.componentType)) *
                           static_cast<size_t>(tinygltf::GetNumComponentsInType(acc.type));
    // The last element's end, computed without overflow.
    if (acc.byteOffset > view.byteLength) return name + " starts past the end of its buffer view";
    const size_t room = view.byteLength - acc.byteOffset;
    // The last element needs its own size but not a full stride after it. With 12-byte elements,
    // stride 16 and 44 bytes of room, (44 - 12) / 16 = 2 steps, so 3 elements fit and a count of 4
    // is refused.
    if (element > room || (acc.count - 1) > (room - element) / static_cast<size_t>(stride))
        return name + " holds " + std::to_string(acc.count) + " elements, more than its buffer view holds";
    return "";
}

// The nodes the scene reaches form a tree: every child index exists, no node is reached twice (a node
// under two parents, or a cycle), and no branch nests deeper than kMaxNodeDepth.
std::string check_node_tree(const tinygltf::Model& model, const std::vector<int>& roots) {
    std::vector<bool> seen(model.nodes.size(), false);
    struct Pending {
        int node;
        int depth;
    };
    // An explicit stack instead of recursion, since the graph is not yet known to be free of
    // cycles or of bounded depth.
    std::vector<Pending> stack;
    for (int r : roots) stack.push_back({r, 1});
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (p.node < 0 || p.node >= static_cast<int>(model.nodes.size()))
            return "node " + std::to_string(p.node) + " does not exist";
        // Tested before the depth, so a cycle is reported as a node reached twice: a node listing
        // itself as a child is popped again at level 2 and stops here.
        if (seen[p.node])
            return "node " + std::to_string(p.node) + " is reached twice (the nodes must form a tree)";
        if (p.depth > kMaxNodeDepth)
            return "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels";
        seen[p.node] = true;
        const tinygltf::Node& n = model.nodes[p.node];
        if (n.mesh >= static_cast<int>(model.meshes.size()))
            return "node " + std::to_string(p.node) + " names mesh " + std::to_string(n.mesh) +
                   ", which does not exist";
        if (n.mesh >= 0)
            for (const tinygltf::Primitive& prim : model.meshes[n.mesh].primitives) {
                // These skips mirror those in Baker::primitive. If that one starts to draw more
                // modes or read more attributes, the check must grow with it, or the baker would
                // read accessors nobody has vetted.
                if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
                auto pos = prim.attributes.find("POSITION");
                if (pos == prim.attributes.end()) continue;
                std::string e = check_accessor(model, pos->second, TINYGLTF_TYPE_VEC3, "position");
                if (auto nrm = prim.attributes.find("NORMAL"); e.empty() && nrm != prim.attributes.end())
                    e = check_accessor(model, nrm->second, TINYGLTF_TYPE_VEC3, "normal");
                if (e.empty() && prim.indices >= 0)
                    e = check_accessor(model, prim.indices, TINYGLTF_TYPE_SCALAR, "index");
                if (!e.empty()) return "mesh " + std::to_string(n.mesh) + ": " + e;
            }
        for (int c : n.children) stack.push_back({c, p.depth + 1});
    }
    return "";
}

// Appends world-space geometry to `out` while walking the nodes. The first failure sets `error`,
// which makes further node() calls return at once; what was appended before it stays in `out`.
struct Baker {
    const tinygltf::Model& model;
    MeshData& out;
    std::string error;

    void primitive(const tinygltf::Primitive& prim, const glm::mat4& m) {
        if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES)
            return;  // lines and points are not drawn
        auto pos_it = prim.attributes.find("POSITION");
        if (pos_it == prim.attributes.end()) return;
        const auto& pos = model.accessors.at(pos_it->second);
        auto nrm_it = prim.attributes.find("NORMAL");
        const tinygltf::Accessor* nrm =
            nrm_it == prim.attributes.end() ? nullptr : &model.accessors.at(nrm_it->second);
        // White unless the material index is valid and gives a base colour; the colour's alpha is
        // not used.
        glm::vec3 color(1);
        if (prim.material >= 0 && prim.material < static_cast<int>(model.materials.size())) {
            const auto& f = model.materials[prim.material].pbrMetallicRoughness.baseColorFactor;
            if (f.size() >= 3) color = glm::vec3(f[0], f[1], f[2]);
        }
        // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaling x
        // by 2 turns the surface direction (1,-1,0) into (2,-1,0); the normal (1,1,0) becomes
        // (0.5,1,0), and their dot product is still 0.
        glm::mat3 normal_m = glm::transpose(glm::inverse(glm::mat3(m)));
        // Indices in the file count from the primitive's own first vertex, so they are shifted by
        // the number of vertices already in `out`.
        uint32_t base = static_cast<uint32_t>(out.vertices.size());
        for (size_t i = 0; i < pos.count; ++i) {
            // Without a normal accessor `n` stays zero, a placeholder that the triangle loop
            // replaces with face normals.
            float p[3], n[3] = {0, 0, 0};
            if (!read_floats(model, pos, i, 3, p) || (nrm && !read_floats(model, *nrm, i, 3, n))) {
                error = "vertex data out of range";
                return;
            }
            glm::vec3 wp = glm::vec3(m * glm::vec4(p[0], p[1], p[2], 1));
            glm::vec3 wn = normal_m * glm::vec3(n[0], n[1], n[2]);
            // glTF is right-handed; mirroring x gives the engine's left-handed axes.
            out.vertices.push_back(
                {{-wp.x, wp.y, wp.z}, Vec3{-wn.x, wn.y, wn.z}.normalized(), {color.x, color.y, color.z}});
        }
        std::vector<uint32_t> idx;
        if (prim.indices >= 0) {
            const auto& acc = model.accessors.at(prim.indices);
            // The size comes from the file, but check_accessor has already tied the count to bytes
            // actually present.
            idx.resize(acc.count);
            for (size_t i = 0; i < acc.count; ++i)
                if (!read_index(model, acc, i, idx[i]) || idx[i] >= pos.count) {
                    error = "index data out of range";
                    return;
                }
        } else {
            // Without indices the vertices form triangles in the order they are stored.
            for (uint32_t i = 0; i < pos.count; ++i) idx.push_back(i);
        }
        // One or two leftover indices are dropped: 7 indices give two triangles.
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            // The mirror reverses the winding; swap to keep outward-facing triangles.
            uint32_t a = base + idx[t], b = base + idx[t + 2], c = base + idx[t + 1];
            // The vertices are already mirrored and b and c already swapped, so this cross product
            // points outward, as MeshData requires of its winding.
            if (!nrm) {
                Vec3 face = cross(out.vertices[b].position - out.vertices[a].position,
                                  out.vertices[c].position - out.vertices[a].position)
                                .normalized();
                for (uint32_t v : {a, b, c}) out.vertices[v].normal = face;
            }
            out.indices.insert(out.indices.end(), {a, b, c});
        }
    }

    // The node graph has been checked to be a tree of bounded depth.
    void node(int index, const glm::mat4& parent, int depth) {
        if (index < 0 || index >= static_cast<int>(model.nodes.size()) || depth > kMaxNodeDepth ||
            !error.empty())
            return;
        const tinygltf::Node& n = model.nodes[index];
        // Parent on the left: the node's own transform applies first, then those of its ancestors.
        glm::mat4 m = parent * node_matrix(n);
        if (n.mesh >= 0 && n.mesh < static_cast<int>(model.meshes.size()))
            for (const auto& prim : model.meshes[n.mesh].primitives) primitive(prim, m);
        for (int child : n.children) node(child, m, depth + 1);
    }
};

}  // namespace

// Geometry is appended to `out`, which is not cleared first, and a failure while baking can leave
// part of the model in it.
std::string load_gltf(const std::string& path, MeshData& out, const std::string& content_dir) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::error_code ec;
    Confinement confinement{
        fs::weakly_canonical(content_dir.empty() ? fs::path(path).parent_path() : fs::path(content_dir), ec)};
    // The loader keeps a plain pointer to `confinement`, which therefore has to live until loading
    // is done.
    loader.SetFsCallbacks({&any_exists, &confined_expand, &confined_read, &refuse_write, &confinement});
    loader.SetImageLoader(&skip_image, nullptr);
    std::string err, warn;
    // The match is exact and case-sensitive; a path with any other ending is parsed as JSON text.
    bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                    : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) {
        while (!err.empty() && err.back() == '\n') err.pop_back();
        // Plain words: the JSON library's messages start with "[json.exception.parse_error.101] ".
        for (size_t at; (at = err.find("[json.exception.")) != std::string::npos;) {
            // Cuts from the tag through the "] " that closes it, or to the end of the text when
            // nothing closes it. Each pass removes the tag it found, so the loop ends.
            size_t end = err.find("] ", at);
            err.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
        return path + ": cannot read the glTF model" + (err.empty() ? "" : ": " + err);
    }
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // An unset default scene is -1; that or an index past the end falls back to the first
        // scene.
        int scene = model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
                        ? model.defaultScene
                        : 0;
        roots = model.scenes[scene].nodes;
    } else {
        // No scene: every node that is no other node's child is a root.
        std::vector<bool> is_child(model.nodes.size(), false);
        for (const auto& n : model.nodes)
            for (int c : n.children)
                if (c >= 0 && c < static_cast<int>(is_child.size())) is_child[c] = true;
        // When the nodes form nothing but a cycle, each is some node's child, so no root is found
        // and nothing is baked.
        for (size_t n = 0; n < model.nodes.size(); ++n)
            if (!is_child[n]) roots.push_back(static_cast<int>(n));
    }
    if (std::string problem = check_node_tree(model, roots); !problem.empty()) return path + ": " + problem;
    Baker baker{model, out, ""};
    try {
        // Starts at level 1 like check_node_tree, so both apply the same depth limit.
        for (int n : roots) baker.node(n, glm::mat4(1), 1);
    } catch (const std::out_of_range&) {
        baker.error = "an accessor index is out of range";
    }
    if (!baker.error.empty()) return path + ": " + baker.error;
    // Also reached when the model parses well but holds just lines or points, which the baker
    // skips.
    if (out.indices.empty()) return path + ": the model has no triangles";
    return "";
}

}  // namespace hl::render
