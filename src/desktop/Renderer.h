// Renderer.h - the 3D scene on OpenGL: instanced meshes with a directional
// light and fog, camera-facing particles, and world text labels.
//
// One draw per mesh kind (twice when some instances are see-through), one for
// all particles and one for all label glyphs, so hundreds of objects cost a
// handful of calls. A steady frame allocates nothing: the per-frame lists
// keep their capacity.
//
// Under a software renderer the frame's cost is the shading of pixels, so
// opaque meshes go nearest first (the depth test then spares what lies
// behind them) and are lit per vertex, not per pixel: a large box or plane
// is drawn from a copy of its shape cut into cells small enough for the
// light to interpolate, a thin cylinder from one with fewer sides (one
// draw per such copy).
#pragma once

#include "desktop/Font.h"
#include "desktop/Gl.h"
#include "desktop/Meshes.h"

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <utility>
#include <vector>

struct ImDrawData;

namespace zo::engine {
class Runtime;
struct Drawables;
}
namespace zo {
class SceneObject;
}

namespace zo::desktop {

// Counts of the last frame drawn (for the inspector and the benchmark).
struct RenderStats {
    int drawCalls = 0;
    int meshes = 0;
    int particles = 0;
    int glyphs = 0;
};

// The vertical offset an object's animator gives it now ("Run" bobs).
float animationLift(const SceneObject& object);

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Asks the driver for the shader programs without waiting for them, so
    // it compiles them while the window goes on starting; needs a current GL
    // context. init() asks when this was not called.
    void startPrograms();
    // Builds shaders, meshes and the label atlas (font may be unloaded: no
    // labels then); needs a current GL context. False and a reason on failure.
    bool init(const SdfFont& font, std::string* error);
    // Draws the runtime's scene from its main camera into the bound
    // framebuffer of width x height pixels (clears it first).
    void draw(const engine::Runtime& rt, int width, int height);
    // Draws Dear ImGui's lists over what is drawn, with the renderer's UI
    // program (a window without the backend's renderer).
    void drawUi(const ImDrawData& data);
    const RenderStats& stats() const { return stats_; }

private:
    struct MeshInstance {
        glm::mat4 model;
        glm::vec4 color;
        glm::vec4 emission;
    };
    struct ParticleInstance {
        glm::vec4 centreSize;
        glm::vec4 color;
    };
    struct GlyphInstance {
        glm::vec4 rect;  // min, max in world units around the anchor
        glm::vec4 uv;
        glm::vec4 anchor;
        glm::vec4 color;
    };
    struct MeshBuffers {
        GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
        GLsizei indexCount = 0;
    };
    // A kind's shape cut into cells, with this frame's instances of it.
    struct Shape {
        MeshKind kind = MeshKind::Box;
        glm::ivec3 cells{1};
        int sides = kRoundSides;
        MeshBuffers buffers;
        std::array<std::vector<MeshInstance>, 2> lists;  // opaque, see-through
        std::vector<float> reach;  // per opaque instance, how far along the view its far side reaches
    };
    struct Uniforms {
        GLint viewProj, eye, forward, fogColor, fog, light, right, up, atlas, glyphs;
    };
    static constexpr int kKinds = static_cast<int>(MeshKind::Count);
    static Uniforms uniformsOf(GLuint program);

    void collect(const engine::Drawables& scene, const glm::mat4& view, int height, float fov);
    void drawMeshes(bool seeThrough);
    // The shape of kind with these cells and sides, made the first time it is asked for.
    Shape& shape(MeshKind kind, glm::ivec3 cells, int sides);

    const SdfFont* font_ = nullptr;
    std::array<gl::PendingProgram, 3> pending_{};
    bool started_ = false;  // pending_ holds programs asked for that init() has not looked at
    GLuint meshProgram_ = 0, quadProgram_ = 0, uiProgram_ = 0;
    std::array<Uniforms, 3> uniforms_{};  // meshes, particles and labels, UI
    std::vector<Shape> shapes_;  // first each kind uncut, in kind order; then cut ones as they are met
    GLuint quadVbo_ = 0;
    GLuint particleVao_ = 0, particleInstances_ = 0;
    GLuint labelVao_ = 0, labelInstances_ = 0, atlas_ = 0;
    GLuint uiVao_ = 0, uiVertices_ = 0, uiIndices_ = 0;
    std::vector<std::uint32_t> order_;
    std::vector<std::pair<float, std::size_t>> shapeOrder_;
    std::vector<MeshInstance> sorted_;
    std::vector<ParticleInstance> particles_;
    std::vector<GlyphInstance> glyphs_;
    std::vector<GlyphQuad> layoutScratch_;
    std::vector<std::pair<const SceneObject*, float>> lifts_;  // this frame's hopping objects
    RenderStats stats_;
};

}  // namespace zo::desktop
