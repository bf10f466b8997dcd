// Renderer.cpp - shaders, buffers and the per-frame instance lists.
#include "desktop/Renderer.h"

#include "engine/Runtime.h"
#include "platform/Visuals.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <imgui.h>
#include <iterator>
#include <string>

namespace zo::desktop {

namespace {

// --- shaders (bodies shared with an ES 3.0 build) ---------------------------
//
// A software renderer runs the fragment shaders on the CPU for every pixel,
// so what can be is worked out per vertex: the fog (linear along the view,
// so exact when interpolated) and the whole light of every mesh. A flat
// face's large faces come cut into cells small enough for it to
// interpolate; a round shape's sides are narrow, its highlight within a few
// levels of 255 of the light worked out per pixel.

// Fog by distance along the view: where a point is between its start (0)
// and its end (1), unclamped, so it interpolates exactly.
const char* const kFogVs = R"(
uniform vec3 uEye;
uniform vec3 uForward;
uniform vec2 uFog;  // where it starts, and 1 / the distance to its end
float fogAt(vec3 world) {
    return (dot(world - uEye, uForward) - uFog.x) * uFog.y;
}
)";

const char* const kFogFs = R"(
uniform vec3 uFogColor;
vec3 fogged(vec3 c, float f) {
    return mix(c, uFogColor, clamp(f, 0.0, 1.0));
}
)";

// The light on a surface of unit normal n seen along toEye (to the eye, any
// length): sky and ground, the sun, a highlight and a rim.
const char* const kShade = R"(
uniform vec3 uLight;
vec3 shade(vec3 n, vec3 toEye, vec3 colour, vec3 emission) {
    float diffuse = max(dot(n, uLight), 0.0);
    vec3 ambient = mix(vec3(0.30, 0.28, 0.33), vec3(0.52, 0.57, 0.68), n.y * 0.5 + 0.5);
    vec3 light = ambient + diffuse * vec3(0.80, 0.78, 0.74);
    float toEyeScale = inversesqrt(dot(toEye, toEye));
    float nv = dot(n, toEye) * toEyeScale;  // n and the light against the unit vector to the eye, v
    float lv = dot(uLight, toEye) * toEyeScale;
    // n . normalize(l + v), with |l + v|^2 = 2 + 2 l.v for unit l and v.
    float h = max(dot(n, uLight) + nv, 0.0) * inversesqrt(max(2.0 + 2.0 * lv, 1e-12));
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4, h16 = h8 * h8;
    float shine = h16 * h16 * h16 * 0.10;
    // A faint rim in the object's own colour keeps round shapes round against the dark.
    float r = 1.0 - max(nv, 0.0);
    float rim = r * r * r * 0.25;
    return colour * (light + rim) + vec3(shine) + emission;
}
)";

const char* const kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
uniform mat4 uViewProj;
out vec3 vShaded;
out float vFog;
flat out float vAlpha;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    // Rotation times inverse scale: right for any scaled and rotated shape.
    mat3 m = mat3(model);
    vec3 s2 = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-8));
    vec3 n = m * (aNormal / s2);
    vShaded = shade(normalize(n), uEye - world.xyz, iColor.rgb, iEmission.rgb);
    vFog = fogAt(world.xyz);
    vAlpha = iColor.a;
    gl_Position = uViewProj * world;
}
)";

const char* const kMeshFsMain = R"(
in vec3 vShaded;
in float vFog;
flat in float vAlpha;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 c = vShaded;
    fragColor = vec4(fogged(c, vFog), vAlpha);
}
)";

// Particles and labels are drawn by one program: each program costs a
// software renderer some 0.6 MiB however small it is. uGlyphs picks the
// kind for a whole draw.
const char* const kQuadVs = R"(
layout(location = 0) in vec2 aCorner;  // a quad's corner
layout(location = 1) in vec4 iA;  // a particle's centre and size; a glyph's rectangle
layout(location = 2) in vec4 iB;  // a particle's colour; a glyph's place in the atlas
layout(location = 3) in vec4 iAnchor;  // glyphs only
layout(location = 4) in vec4 iGlyphColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform bool uGlyphs;
out vec2 vCoord;  // a particle's corner in -1..1; a glyph's texture place
out vec4 vColor;
out float vFog;
void main() {
    vec3 world;
    if (uGlyphs) {
        vec2 local = mix(iA.xy, iA.zw, aCorner);
        world = iAnchor.xyz + uRight * local.x + uUp * local.y;
        vCoord = mix(iB.xy, iB.zw, aCorner);
        vColor = iGlyphColor;
    } else {
        vec2 c = aCorner * 2.0 - 1.0;
        world = iA.xyz + (uRight * c.x + uUp * c.y) * (iA.w * 0.5);
        vCoord = c;
        vColor = iB;
    }
    vFog = fogAt(world);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// A particle is a soft disc. A glyph is a distance field, 0.5 on the edge;
// a dark outline keeps labels readable on any background. The software
// renderer runs every side of a branch for each pixel, so what the kinds
// share is done once: the texture read, the fog.
const char* const kQuadFsMain = R"(
uniform sampler2D uAtlas;
uniform bool uGlyphs;
in vec2 vCoord;
in vec4 vColor;
in float vFog;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 texel = texture(uAtlas, vCoord);
    vec3 c;
    float a;
    if (uGlyphs) {
        float d = texel.r;
        float w = max(fwidth(d) * 0.7, 0.004);
        float fill = smoothstep(0.5 - w, 0.5 + w, d);
        float edge = smoothstep(0.30 - w, 0.30 + w, d);
        c = mix(vec3(0.04, 0.04, 0.06), vColor.rgb, fill);
        a = vColor.a * edge;
    } else {
        c = vColor.rgb;
        a = vColor.a * (1.0 - smoothstep(0.45, 1.0, length(vCoord)));
    }
    fragColor = vec4(fogged(c, vFog), a);
}
)";

// Dear ImGui's lists: its texture times its colour. A program of its own
// (0.6 MiB more), since the software renderer would run the particles' and
// the glyphs' work as well for each of the UI's blended pixels.
const char* const kUiVs = R"(
layout(location = 0) in vec2 aPos;  // on the screen
layout(location = 1) in vec2 aCoord;  // in the texture
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vCoord;
out vec4 vColor;
void main() {
    vCoord = aCoord;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 0.0, 1.0);
}
)";

const char* const kUiFs = R"(
uniform sampler2D uAtlas;
in vec2 vCoord;
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uAtlas, vCoord);
}
)";

// Half the size of each kind's shape along its own axes (see Meshes.h).
constexpr glm::vec3 kHalfExtent[] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.0f, 0.5f}};
static_assert(std::size(kHalfExtent) == static_cast<std::size_t>(MeshKind::Count));

// Kinds whose faces are flat: the whole face has one normal.
bool flatFaced(MeshKind kind) { return kind == MeshKind::Box || kind == MeshKind::Plane; }

// A cylinder narrower than this on the screen is drawn with kThinSides:
// llvmpipe shades every 4 x 4 block a triangle touches, and each of a thin
// pole's sides is a sliver that touches a whole column of them.
constexpr float kThinPixels = 16.0f;
constexpr int kThinSides = 8;
// The largest cell of a flat face, in world units. The light on the belt
// (72 long) interpolated from its corners alone is at most 3 levels of 255
// off; cut in two (cells of 64 or less), within 2 levels of cells of 16,
// whose many edges cost a software renderer more than that is worth: it
// shades the 4 x 4 blocks along each edge once for either side.
constexpr float kCell = 64.0f;
constexpr int kMostCells = 64;

// The cells along each axis of a flat shape of this size: a power of two
// (so few copies of a shape are ever made), none larger than kCell.
glm::ivec3 cellsFor(glm::vec3 size) {
    glm::ivec3 cells(1);
    for (int a = 0; a < 3; ++a)
        while (cells[a] < kMostCells && size[a] > kCell * static_cast<float>(cells[a])) cells[a] *= 2;
    return cells;
}

constexpr float kLightX = 0.35f, kLightY = 0.85f, kLightZ = -0.40f;  // towards the light: above, a little behind the camera
constexpr float kMinLabelPixels = 22.0f;  // per 1280 pixels of screen height

std::string join(const char* a, const char* b) { return std::string(a) + b; }

// The next mip level of a one-byte texture: each texel the mean of the 2 x 2 above it.
std::vector<unsigned char> halve(const unsigned char* src, int w, int h, int* outW, int* outH) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<unsigned char> out(static_cast<std::size_t>(nw) * nh);
    for (int y = 0; y < nh; ++y) {
        const unsigned char* r0 = src + static_cast<std::size_t>(std::min(2 * y, h - 1)) * w;
        const unsigned char* r1 = src + static_cast<std::size_t>(std::min(2 * y + 1, h - 1)) * w;
        for (int x = 0; x < nw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            out[static_cast<std::size_t>(y) * nw + x] = static_cast<unsigned char>((r0[x0] + r0[x1] + r1[x0] + r1[x1] + 2) / 4);
        }
    }
    *outW = nw;
    *outH = nh;
    return out;
}

}  // namespace

Renderer::Uniforms Renderer::uniformsOf(GLuint p) {
    return {glGetUniformLocation(p, "uViewProj"), glGetUniformLocation(p, "uEye"),   glGetUniformLocation(p, "uForward"),
            glGetUniformLocation(p, "uFogColor"), glGetUniformLocation(p, "uFog"),   glGetUniformLocation(p, "uLight"),
            glGetUniformLocation(p, "uRight"),    glGetUniformLocation(p, "uUp"),    glGetUniformLocation(p, "uAtlas"),
            glGetUniformLocation(p, "uGlyphs")};
}

float animationLift(const SceneObject& object) {
    float lift = 0.0f;
    for (const SceneObject* o = &object; o; o = o->parent())
        if (const auto* a = o->getComponent<Animator>()) lift += a->lift();
    return lift;
}

Renderer::~Renderer() {
    for (auto& sh : shapes_) {
        const MeshBuffers& m = sh.buffers;
        glDeleteVertexArrays(1, &m.vao);
        const GLuint bufs[] = {m.vbo, m.ibo, m.instances};
        glDeleteBuffers(3, bufs);
    }
    const GLuint vaos[] = {particleVao_, labelVao_, uiVao_};
    glDeleteVertexArrays(3, vaos);
    const GLuint bufs[] = {quadVbo_, particleInstances_, labelInstances_, uiVertices_, uiIndices_};
    glDeleteBuffers(5, bufs);
    glDeleteTextures(1, &atlas_);
    glDeleteProgram(meshProgram_);
    glDeleteProgram(quadProgram_);
    glDeleteProgram(uiProgram_);
    if (started_)
        for (const gl::PendingProgram& p : pending_) {
            glDeleteShader(p.vertex);
            glDeleteShader(p.fragment);
            glDeleteProgram(p.program);
        }
}

void Renderer::startPrograms() {
    const std::string meshVs = std::string(kFogVs) + kShade + kMeshVs;
    pending_ = {gl::startProgram(meshVs.c_str(), join(kFogFs, kMeshFsMain).c_str()),
                gl::startProgram(join(kFogVs, kQuadVs).c_str(), join(kFogFs, kQuadFsMain).c_str()),
                gl::startProgram(kUiVs, kUiFs)};
    // Sent on now: a browser keeps GL calls until something waits for them.
    glFlush();
    started_ = true;
}

bool Renderer::init(const SdfFont& font, std::string* error) {
    font_ = &font;
    if (!started_) startPrograms();
    started_ = false;
    // Every one is looked at, so none is left half made; the first failure is told.
    GLuint* made[] = {&meshProgram_, &quadProgram_, &uiProgram_};
    bool ok = true;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        std::string why;
        *made[i] = gl::finishProgram(pending_[i], &why);
        if (!*made[i] && ok) {
            *error = why;
            ok = false;
        }
    }
    if (!ok) return false;
    const GLuint programs[] = {meshProgram_, quadProgram_, uiProgram_};
    for (std::size_t i = 0; i < std::size(programs); ++i) uniforms_[i] = uniformsOf(programs[i]);

    shapes_.clear();
    shapes_.reserve(kKinds + 8);
    for (int k = 0; k < kKinds; ++k) shape(static_cast<MeshKind>(k), glm::ivec3(1), kRoundSides);

    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};  // a strip of two triangles
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);

    glGenVertexArrays(1, &particleVao_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    gl::attribute(0, 2, 2 * sizeof(float), 0, 0);
    glGenBuffers(1, &particleInstances_);
    glBindBuffer(GL_ARRAY_BUFFER, particleInstances_);
    gl::attribute(1, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, centreSize), 1);
    gl::attribute(2, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, color), 1);

    glGenVertexArrays(1, &labelVao_);
    glBindVertexArray(labelVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    gl::attribute(0, 2, 2 * sizeof(float), 0, 0);
    glGenBuffers(1, &labelInstances_);
    glBindBuffer(GL_ARRAY_BUFFER, labelInstances_);
    gl::attribute(1, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, rect), 1);
    gl::attribute(2, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, uv), 1);
    gl::attribute(3, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, anchor), 1);
    gl::attribute(4, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, color), 1);

    // Dear ImGui's vertices: place, texture place and a colour of four bytes.
    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiVertices_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices_);
    gl::attribute(0, 2, sizeof(ImDrawVert), offsetof(ImDrawVert, pos), 0);
    gl::attribute(1, 2, sizeof(ImDrawVert), offsetof(ImDrawVert, uv), 0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
    glGenBuffers(1, &uiIndices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices_);
    glBindVertexArray(0);

    if (font.loaded()) {
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Our own mip levels: glGenerateMipmap has a software renderer
        // compile a blit shader, a large part of the start-up.
        int w = font.atlasWidth(), h = font.atlasHeight(), level = 0;
        const unsigned char* texels = font.atlas().data();
        std::vector<unsigned char> smaller;
        for (;; ++level) {
            glTexImage2D(GL_TEXTURE_2D, level, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, texels);
            if (w == 1 && h == 1) break;
            smaller = halve(texels, w, h, &w, &h);
            texels = smaller.data();
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    return true;
}

Renderer::Shape& Renderer::shape(MeshKind kind, glm::ivec3 cells, int sides) {
    for (Shape& sh : shapes_)
        if (sh.kind == kind && sh.cells == cells && sh.sides == sides) return sh;
    const MeshData data = buildMesh(kind, cells, sides);
    Shape& sh = shapes_.emplace_back();
    sh.kind = kind;
    sh.cells = cells;
    sh.sides = sides;
    MeshBuffers& m = sh.buffers;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data(), GL_STATIC_DRAW);
    gl::attribute(0, 3, sizeof(MeshVertex), offsetof(MeshVertex, position), 0);
    gl::attribute(1, 3, sizeof(MeshVertex), offsetof(MeshVertex, normal), 0);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)), data.indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<GLsizei>(data.indices.size());
    glGenBuffers(1, &m.instances);
    glBindBuffer(GL_ARRAY_BUFFER, m.instances);
    for (GLuint c = 0; c < 4; ++c)
        gl::attribute(2 + c, 4, sizeof(MeshInstance), offsetof(MeshInstance, model) + c * sizeof(glm::vec4), 1);
    gl::attribute(6, 4, sizeof(MeshInstance), offsetof(MeshInstance, color), 1);
    gl::attribute(7, 4, sizeof(MeshInstance), offsetof(MeshInstance, emission), 1);
    glBindVertexArray(0);
    return sh;
}

void Renderer::collect(const engine::Drawables& scene, const glm::mat4& view, int height, float fov) {
    for (Shape& sh : shapes_) {
        for (auto& list : sh.lists) list.clear();
        sh.reach.clear();
    }
    particles_.clear();
    glyphs_.clear();
    const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    const glm::vec3 forward(view[0][2], view[1][2], view[2][2]);
    const float pixelsPerUnitAtOne = static_cast<float>(height) / (2.0f * std::tan(glm::radians(fov) * 0.5f));
    const float minPixels = kMinLabelPixels * static_cast<float>(height) / 1280.0f;
    auto drawn = [](const Component& c) { return c.enabled() && c.object().activeInHierarchy(); };

    // An object's first animator poses it (as animationLift() reads it); only
    // a hopping one lifts, and there are few of those.
    lifts_.clear();
    const SceneObject* posed = nullptr;
    for (const Animator* a : scene.animators) {
        if (&a->object() == posed) continue;
        posed = &a->object();
        if (const float lift = a->lift(); lift != 0.0f) lifts_.emplace_back(posed, lift);
    }

    for (const MeshRenderer* mr : scene.meshes) {
        if (!mr->visible || !drawn(*mr)) continue;
        const SceneObject& o = mr->object();
        glm::mat4 model = o.localToWorld();
        if (!lifts_.empty()) {
            float lift = 0.0f;
            for (const SceneObject* p = &o; p; p = p->parent())
                for (const auto& [at, l] : lifts_)
                    if (at == p) lift += l;
            if (lift != 0.0f) model[3].y += lift;
        }
        const Material& m = mr->material;
        const glm::vec4 emission = m.emission ? glm::vec4(glm::vec3(m.emissionColor), 0.0f) : glm::vec4(0.0f);
        const MeshKind kind = meshKindOf(mr->mesh);
        const bool seeThrough = m.color.w < 0.999f;
        const glm::vec3 x(model[0]), y(model[1]), z(model[2]);
        const glm::vec3 size2(glm::dot(x, x), glm::dot(y, y), glm::dot(z, z));
        Shape* sh = &shapes_[static_cast<std::size_t>(kind)];
        if (flatFaced(kind)) {
            const glm::vec3 size = glm::sqrt(kind == MeshKind::Plane ? glm::vec3(size2.x, 0.0f, size2.z) : size2);
            if (const glm::ivec3 cells = cellsFor(size); cells != glm::ivec3(1)) sh = &shape(kind, cells, kRoundSides);
        } else if (kind == MeshKind::Cylinder) {
            const float across = std::sqrt(std::max(size2.x, size2.z)) * pixelsPerUnitAtOne;
            const float depth = glm::dot(glm::vec3(model[3]) - eye, forward);
            if (across < kThinPixels * depth) sh = &shape(kind, glm::ivec3(1), kThinSides);
        }
        sh->lists[seeThrough ? 1 : 0].push_back({model, m.color, emission});
        if (seeThrough) continue;
        const glm::vec3 e = kHalfExtent[static_cast<int>(kind)];
        const float radius = std::sqrt(size2.x * e.x * e.x + size2.y * e.y * e.y + size2.z * e.z * e.z);
        sh->reach.push_back(glm::dot(glm::vec3(model[3]) - eye, forward) + radius);
    }
    for (const ParticleEmitter* pe : scene.particles) {
        if (!drawn(*pe)) continue;
        for (const Particle& p : pe->particles()) {
            const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
            const float size = pe->startSize + (pe->endSize - pe->startSize) * t;
            particles_.push_back({glm::vec4(p.position, size), glm::mix(pe->startColor, pe->endColor, t)});
        }
    }
    if (!font_->loaded()) return;
    for (const TextLabel* tl : scene.labels) {
        if (tl->text.empty() || !drawn(*tl)) continue;
        const glm::vec3 at = tl->object().position();
        // Far labels grow so they never shrink below a readable height.
        const float dist = std::max(glm::dot(at - eye, forward), 0.01f);
        const float pixels = tl->size * pixelsPerUnitAtOne / dist;
        const float size = pixels < minPixels ? tl->size * minPixels / pixels : tl->size;
        layoutScratch_.clear();
        font_->layout(tl->text, layoutScratch_);
        for (const GlyphQuad& q : layoutScratch_)
            glyphs_.push_back({glm::vec4(q.min * size, q.max * size), glm::vec4(q.uvMin, q.uvMax), glm::vec4(at, 0.0f), tl->color});
    }
}

void Renderer::drawMeshes(bool seeThrough) {
    // Opaque instances go nearest first, and the shapes by how far their
    // farthest instance reaches: the belt under everything is drawn last.
    // See-through ones keep the scene's order, which their blending shows.
    shapeOrder_.clear();
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const Shape& sh = shapes_[i];
        if (sh.lists[seeThrough ? 1 : 0].empty()) continue;
        shapeOrder_.emplace_back(seeThrough ? 0.0f : *std::max_element(sh.reach.begin(), sh.reach.end()), i);
    }
    if (!seeThrough) std::stable_sort(shapeOrder_.begin(), shapeOrder_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [farthest, i] : shapeOrder_) {
        const Shape& sh = shapes_[i];
        const auto& list = sh.lists[seeThrough ? 1 : 0];
        const MeshInstance* data = list.data();
        if (!seeThrough) {
            const auto& reach = sh.reach;
            order_.resize(list.size());
            for (std::uint32_t j = 0; j < order_.size(); ++j) order_[j] = j;
            std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
                return reach[a] < reach[b] || (reach[a] == reach[b] && a < b);
            });
            sorted_.clear();
            for (const std::uint32_t j : order_) sorted_.push_back(list[j]);
            data = sorted_.data();
        }
        const MeshBuffers& m = sh.buffers;
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.instances);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(MeshInstance)), data, GL_STREAM_DRAW);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(list.size()));
        ++stats_.drawCalls;
        stats_.meshes += static_cast<int>(list.size());
    }
}

void Renderer::draw(const engine::Runtime& rt, int width, int height) {
    stats_ = {};
    glViewport(0, 0, width, height);
    const Camera* cam = rt.mainCamera();
    const glm::vec4 bg = cam ? cam->background : glm::vec4(0.1f, 0.12f, 0.18f, 1.0f);
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam) return;

    const glm::mat4 view = cam->view();
    const glm::mat4 viewProj = cam->projection() * view;
    collect(rt.drawables(), view, height, cam->fieldOfView);
    const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    const glm::vec3 forward(view[0][2], view[1][2], view[2][2]);
    const glm::vec3 light = glm::normalize(glm::vec3(kLightX, kLightY, kLightZ));

    auto common = [&](GLuint program, const Uniforms& u) {
        glUseProgram(program);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(u.eye, 1, glm::value_ptr(eye));
        glUniform3fv(u.forward, 1, glm::value_ptr(forward));
        glUniform3fv(u.fogColor, 1, glm::value_ptr(glm::vec3(cam->fogColor)));
        glUniform2f(u.fog, cam->fogStart, 1.0f / std::max(cam->fogEnd - cam->fogStart, 0.001f));
        if (u.light >= 0) glUniform3fv(u.light, 1, glm::value_ptr(light));
        if (u.right >= 0) glUniform3fv(u.right, 1, glm::value_ptr(right));
        if (u.up >= 0) glUniform3fv(u.up, 1, glm::value_ptr(up));
        if (u.atlas >= 0) glUniform1i(u.atlas, 0);
    };

    // Our view is left-handed, so outward faces wind clockwise on screen.
    glEnable(GL_DEPTH_TEST);
    // Strictly nearer: with the nearest drawn first, a pixel where an
    // obstacle meets the belt at one depth stays the obstacle's, as it was
    // when the belt went first.
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    common(meshProgram_, uniforms_[0]);
    drawMeshes(false);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    drawMeshes(true);
    glDisable(GL_CULL_FACE);

    if (!particles_.empty() || !glyphs_.empty()) {
        const Uniforms& u = uniforms_[1];
        common(quadProgram_, u);
        // The atlas for both kinds: one state, so the driver makes one variant of the program.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        // One instanced draw of a kind's quads; returns how many.
        auto quads = [&](bool glyphs, GLuint vao, GLuint buffer, const auto& instances) {
            glUniform1i(u.glyphs, glyphs ? 1 : 0);
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(instances[0])), instances.data(), GL_STREAM_DRAW);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(instances.size()));
            ++stats_.drawCalls;
            return static_cast<int>(instances.size());
        };
        if (!particles_.empty()) stats_.particles = quads(false, particleVao_, particleInstances_, particles_);
        if (!glyphs_.empty()) stats_.glyphs = quads(true, labelVao_, labelInstances_, glyphs_);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void Renderer::drawUi(const ImDrawData& data) {
    const float fbW = data.DisplaySize.x * data.FramebufferScale.x, fbH = data.DisplaySize.y * data.FramebufferScale.y;
    if (fbW <= 0.0f || fbH <= 0.0f || data.CmdListsCount == 0) return;
    const Uniforms& u = uniforms_[2];
    // Screen points to clip space, y down, as Dear ImGui lays them out.
    const float l = data.DisplayPos.x, r = l + data.DisplaySize.x, t = data.DisplayPos.y, b = t + data.DisplaySize.y;
    const glm::mat4 ortho(2.0f / (r - l), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / (t - b), 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f,
                          (r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f);
    auto setUp = [&] {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_SCISSOR_TEST);
        glViewport(0, 0, static_cast<GLsizei>(fbW), static_cast<GLsizei>(fbH));
        glUseProgram(uiProgram_);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(ortho));
        glUniform1i(u.atlas, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(uiVao_);
    };
    setUp();
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        glBindBuffer(GL_ARRAY_BUFFER, uiVertices_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list.VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     list.IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
                    setUp();
                else
                    cmd.UserCallback(&list, &cmd);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(fbH - y1), static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
            const void* first = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx));
#ifdef __EMSCRIPTEN__
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), indexType, first);
#else
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), indexType, first, static_cast<GLint>(cmd.VtxOffset));
#endif
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace zo::desktop
