// The particle subsystem: advances every particle system each frame and, with a window, draws them as
// camera-facing billboards, one instanced draw per system, over the world pass of the camera drawn last.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <vector>

#include "engine/core/core.h"
#include "engine/render/gl_program.h"
#include "engine_api/camera.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"

namespace hl {

namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_pos_size;
layout(location = 2) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec3 world = i_pos_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * i_pos_size.w;
    gl_Position = u_view_proj * vec4(world, 1.0);
    v_uv = a_corner * 2.0;
    v_color = i_color;
}
)";

const char* kFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
out vec4 frag;
void main() {
    float d = length(v_uv);
    if (d > 1.0) discard;
    frag = vec4(v_color.rgb, v_color.a * (1.0 - smoothstep(0.55, 1.0, d)));
}
)";

struct Instance {
    float x, y, z, size;
    float r, g, b, a;
};

class ParticleSubsystem : public Subsystem {
public:
    ParticleSubsystem(Core& core, bool with_window) : core_(core), with_window_(with_window) {}
    ~ParticleSubsystem() override {
        if (program_ && SDL_GL_GetCurrentContext()) {
            glDeleteProgram(program_);
            glDeleteBuffers(1, &quad_);
            glDeleteBuffers(1, &instances_);
            glDeleteVertexArrays(1, &vao_);
        }
    }

    void advance(float seconds) override {
        std::vector<ComponentRef> systems;
        for (ParticleSystem* p : core_.scene().find_components<ParticleSystem>()) systems.emplace_back(p);
        for (const ComponentRef& ref : systems)
            if (auto* p = static_cast<ParticleSystem*>(ref.get()); p && p->active_and_enabled())
                CoreAccess::advance(*p, seconds);
    }

    void draw() override {
        if (!with_window_ || !SDL_GL_GetCurrentContext()) return;
        Camera* camera = Camera::current() ? Camera::current() : Camera::main();
        if (!camera) return;
        std::vector<ParticleSystem*> systems = core_.scene().find_components<ParticleSystem>();
        if (systems.empty()) return;
        if (!program_ && !start()) return;

        float vp[16], view[16];
        camera->view_projection_matrix(vp);
        camera->view_matrix(view);
        Rect r = camera->pixel_rect();
        glViewport(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.width),
                   static_cast<GLsizei>(r.height));
        glUseProgram(program_);
        glUniformMatrix4fv(glGetUniformLocation(program_, "u_view_proj"), 1, GL_FALSE, vp);
        glUniform3f(glGetUniformLocation(program_, "u_right"), view[0], view[4], view[8]);
        glUniform3f(glGetUniformLocation(program_, "u_up"), view[1], view[5], view[9]);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(vao_);
        for (ParticleSystem* s : systems) {
            if (!s->enabled() || s->particles().empty()) continue;
            batch_.clear();
            for (const ParticleSystem::Particle& p : s->particles()) {
                Color c = s->color_of(p);
                batch_.push_back(
                    {p.position.x, p.position.y, p.position.z, s->size_of(p), c.r, c.g, c.b, c.a});
            }
            glBindBuffer(GL_ARRAY_BUFFER, instances_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Instance)),
                         batch_.data(), GL_STREAM_DRAW);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(batch_.size()));
        }
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glUseProgram(0);
    }

private:
    bool start() {
        bool linked = false;
        program_ = render::link_program(kVertex, kFragment, "particles", linked);
        if (!linked) {
            log_line("particles: the billboard shader does not link; particles are not drawn");
            with_window_ = false;
            return false;
        }
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &quad_);
        glBindBuffer(GL_ARRAY_BUFFER, quad_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glGenBuffers(1, &instances_);
        glBindBuffer(GL_ARRAY_BUFFER, instances_);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(4 * sizeof(float)));
        glVertexAttribDivisor(2, 1);
        glBindVertexArray(0);
        return true;
    }

    Core& core_;
    bool with_window_;
    GLuint program_ = 0, vao_ = 0, quad_ = 0, instances_ = 0;
    std::vector<Instance> batch_;
};

SubsystemRegistration particle_registration{"particles", 150, [](Core& core) -> std::unique_ptr<Subsystem> {
                                                return std::make_unique<ParticleSubsystem>(core,
                                                                                           !core.headless());
                                            }};

}  // namespace

}  // namespace hl
