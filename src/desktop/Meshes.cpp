// Meshes.cpp - box, sphere, cylinder, capsule and plane, built once at start-up.
#include "desktop/Meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/common.hpp>
#include <glm/gtc/constants.hpp>

namespace zo::desktop {

namespace {

constexpr int kRings = 16;  // pole to pole on a sphere

std::uint16_t add(MeshData& m, glm::vec3 p, glm::vec3 n) {
    m.vertices.push_back({p, n});
    return static_cast<std::uint16_t>(m.vertices.size() - 1);
}

// A quad a-b-c-d, counter-clockwise seen from outside (right-handed).
void quad(MeshData& m, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A face centred on c spanning u and v (half-sizes), cut into nu x nv cells;
// counter-clockwise seen from the side n points to.
void grid(MeshData& m, glm::vec3 n, glm::vec3 c, glm::vec3 u, glm::vec3 v, int nu, int nv) {
    const auto base = static_cast<std::uint16_t>(m.vertices.size());
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const float a = 2.0f * static_cast<float>(i) / static_cast<float>(nu) - 1.0f;
            const float b = 2.0f * static_cast<float>(j) / static_cast<float>(nv) - 1.0f;
            add(m, c + u * a + v * b, n);
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const auto a = static_cast<std::uint16_t>(base + j * (nu + 1) + i);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto d = static_cast<std::uint16_t>(a + nu + 1);
            const auto cc = static_cast<std::uint16_t>(d + 1);
            quad(m, a, d, cc, b);
        }
}

int axisOf(glm::vec3 a) { return a.x != 0.0f ? 0 : a.y != 0.0f ? 1 : 2; }

void box(MeshData& m, glm::ivec3 cells) {
    // Each face: its normal and two axes spanning it.
    const glm::vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& f : faces)
        grid(m, f[0], f[0] * 0.5f, f[1] * 0.5f, f[2] * 0.5f, cells[axisOf(f[1])], cells[axisOf(f[2])]);
}

// A surface of revolution around y: profile points (radius, y) from bottom to
// top with their normals in the (r, y) plane.
struct ProfilePoint {
    float r, y, nr, ny;
};

void revolve(MeshData& m, const std::vector<ProfilePoint>& profile, int sides) {
    const auto base = static_cast<std::uint16_t>(m.vertices.size());
    for (const auto& p : profile)
        for (int s = 0; s <= sides; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(sides);
            const float cx = std::cos(a), sz = std::sin(a);
            add(m, {p.r * cx, p.y, p.r * sz}, glm::normalize(glm::vec3(p.nr * cx, p.ny, p.nr * sz)));
        }
    const int row = sides + 1;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
        for (int s = 0; s < sides; ++s) {
            const auto a = static_cast<std::uint16_t>(base + i * row + s);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + row + 1);
            const auto d = static_cast<std::uint16_t>(a + row);
            // Angle grows from +x towards +z, so going up then around is outward-facing.
            m.indices.insert(m.indices.end(), {a, d, c, a, c, b});
        }
}

// A flat disc at height y facing up (ny = 1) or down (ny = -1).
void disc(MeshData& m, float radius, float y, float ny, int sides) {
    const glm::vec3 n(0, ny, 0);
    const auto centre = add(m, {0, y, 0}, n);
    const auto first = static_cast<std::uint16_t>(m.vertices.size());
    for (int s = 0; s <= sides; ++s) {
        const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(sides);
        add(m, {radius * std::cos(a), y, radius * std::sin(a)}, n);
    }
    for (int s = 0; s < sides; ++s) {
        const auto a = static_cast<std::uint16_t>(first + s), b = static_cast<std::uint16_t>(first + s + 1);
        if (ny > 0) m.indices.insert(m.indices.end(), {centre, b, a});
        else m.indices.insert(m.indices.end(), {centre, a, b});
    }
}

// Half a sphere's profile: from angle lat0 to lat1 (radians from the equator).
void arc(std::vector<ProfilePoint>& out, float radius, float centreY, float lat0, float lat1, int steps) {
    for (int i = 0; i <= steps; ++i) {
        const float lat = lat0 + (lat1 - lat0) * static_cast<float>(i) / steps;
        const float c = std::cos(lat), s = std::sin(lat);
        out.push_back({radius * c, centreY + radius * s, c, s});
    }
}

}  // namespace

MeshKind meshKindOf(std::string_view name) {
    if (name == "sphere") return MeshKind::Sphere;
    if (name == "cylinder") return MeshKind::Cylinder;
    if (name == "capsule") return MeshKind::Capsule;
    if (name == "plane") return MeshKind::Plane;
    return MeshKind::Box;
}

const char* meshKindName(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return "box";
        case MeshKind::Sphere: return "sphere";
        case MeshKind::Cylinder: return "cylinder";
        case MeshKind::Capsule: return "capsule";
        case MeshKind::Plane: return "plane";
        case MeshKind::Count: break;
    }
    return "box";
}

MeshData buildMesh(MeshKind kind, glm::ivec3 cells, int sides) {
    MeshData m;
    cells = glm::max(cells, glm::ivec3(1));
    sides = std::max(sides, 3);
    const float half = glm::half_pi<float>();
    switch (kind) {
        case MeshKind::Box: box(m, cells); break;
        case MeshKind::Sphere: {
            std::vector<ProfilePoint> p;
            arc(p, 0.5f, 0.0f, -half, half, kRings);
            revolve(m, p, sides);
            break;
        }
        case MeshKind::Cylinder:
            revolve(m, {{0.5f, -1.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f}}, sides);
            disc(m, 0.5f, 1.0f, 1.0f, sides);
            disc(m, 0.5f, -1.0f, -1.0f, sides);
            break;
        case MeshKind::Capsule: {
            std::vector<ProfilePoint> p;
            arc(p, 0.5f, -0.5f, -half, 0.0f, kRings / 2);
            arc(p, 0.5f, 0.5f, 0.0f, half, kRings / 2);
            revolve(m, p, sides);
            break;
        }
        case MeshKind::Plane: grid(m, {0, 1, 0}, glm::vec3(0.0f), {0.5f, 0, 0}, {0, 0, 0.5f}, cells.x, cells.z); break;
        case MeshKind::Count: break;
    }
    return m;
}

}  // namespace zo::desktop
