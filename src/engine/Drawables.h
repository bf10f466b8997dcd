// Drawables.h - what the window draws, listed by the runtime as components
// wake and go, so the renderer reads lists instead of searching the scene.
#pragma once

#include <vector>

namespace zo {
class Animator;
class MeshRenderer;
class ParticleEmitter;
class TextLabel;
}  // namespace zo

namespace zo::engine {

// Every list is in the order of the objects' creation, then of the
// components on an object: the order the scene draws in. Components of
// inactive objects and disabled ones stay listed; the reader skips them.
struct Drawables {
    std::vector<const MeshRenderer*> meshes;
    std::vector<const ParticleEmitter*> particles;
    std::vector<const TextLabel*> labels;
    std::vector<const Animator*> animators;  // they lift the meshes of their objects
};

}  // namespace zo::engine
