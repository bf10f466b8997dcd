// Meshes.h - the generated shapes a MeshRenderer can name.
//
// Sizes a scene's scales build on: box 1 x 1 x 1, sphere diameter 1,
// cylinder and capsule diameter 1 and height 2 (both along y), plane 1 x 1
// on the xz plane facing +y. All are centred on the origin.
// Triangles wind so that cross(b - a, c - a) points out of the shape.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace zo::desktop {

enum class MeshKind { Box, Sphere, Cylinder, Capsule, Plane, Count };

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;  // triangles
};

// The kind a MeshRenderer::mesh names; an unknown name is drawn as a box.
MeshKind meshKindOf(std::string_view name);
// The name of a kind ("box", ...).
const char* meshKindName(MeshKind kind);
// The sides of a round shape around its y axis.
constexpr int kRoundSides = 28;

// Builds the triangles of one kind. A box's faces, and a plane, are cut
// into cells: cells.x along x, and so on (a plane uses x and z), so what is
// worked out per vertex can be interpolated across a large face. Round
// kinds have this many sides (at least 3).
MeshData buildMesh(MeshKind kind, glm::ivec3 cells = glm::ivec3(1), int sides = kRoundSides);

}  // namespace zo::desktop
