// Visuals.h - what the game shows in the 3D world: mesh renderers with their
// materials, particle emitters, animators, 3D text labels and the camera.
// These are simulated headless as well, so the game behaves the same way
// with or without a window.
#pragma once

#include "platform/Component.h"
#include "platform/Random.h"
#include "platform/Registry.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

namespace zo {

// A renderer's own material: instantiating an object copies it, so changing
// one object's colour never touches another's.
struct Material {
    glm::vec4 color{1.0f};
    bool emission = false;               // keyword "_EMISSION"
    glm::vec4 emissionColor{0, 0, 0, 1}; // property "_EmissionColor"

    void enableKeyword(const std::string& keyword);
    void disableKeyword(const std::string& keyword);
    bool isKeywordEnabled(const std::string& keyword) const;
    // "_EmissionColor" or "_Color"; other names are ignored.
    void setColor(const std::string& property, glm::vec4 c);
    glm::vec4 getColor(const std::string& property) const;
};

class MeshRenderer : public Component {
public:
    MeshRenderer() : Component(Kind::MeshRenderer) {}
    static void describe(ClassBuilder<MeshRenderer>& r);
    std::string mesh = "box";  // box, sphere, cylinder, capsule, plane
    Material material;
    bool visible = true;
};

// An object's own material: its renderer's, or that of the first child with
// one; nullptr for no object or no renderer.
Material* materialOf(SceneObject* obj);

// Particles live in world space so they stay where they were emitted.
struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    float age;
    float lifetime;
};

class ParticleEmitter : public Component {
public:
    ParticleEmitter() : Component(Kind::ParticleEmitter) {}
    static void describe(ClassBuilder<ParticleEmitter>& r);

    bool playOnAwake = false;
    bool loop = false;
    float duration = 1.0f;    // seconds of emission per play
    float rate = 10.0f;       // particles per second while emitting
    int burst = 0;            // particles emitted at once on play()
    float lifetime = 0.6f;
    float speed = 2.0f;
    float spread = 1.0f;      // 0: straight up the object's forward; 1: any direction
    float gravity = 0.0f;
    float startSize = 0.3f;
    float endSize = 0.0f;
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
    int maxParticles = 64;

    void play();
    void stop();   // stops emitting; live particles fade out
    void clear();  // removes live particles
    void emit(int count);
    bool isPlaying() const { return playing_; }
    bool isAlive() const { return playing_ || !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    // How many particles were emitted since creation (for tests and summaries).
    std::uint64_t emittedTotal() const { return emitted_; }

    void awake() override;
    void update() override;

private:
    void spawn();
    std::vector<Particle> particles_;
    bool playing_ = false;
    float elapsed_ = 0.0f;
    float carry_ = 0.0f;
    std::uint64_t emitted_ = 0;
    Random rng_{7};  // its own generator: effects never change the game's draws
};

// Plays named states; while disabled the state time stands still.
class Animator : public Component {
public:
    Animator() : Component(Kind::Animator) {}
    static void describe(ClassBuilder<Animator>& r);

    std::string defaultState;
    float speed = 1.0f;

    // Switches to the state; asking for the state already playing keeps it
    // going from where it is.
    void play(const std::string& state);
    const std::string& currentState() const { return state_; }
    float stateTime() const { return time_; }
    // How high the pose lifts its object (and its children) now: the "Run"
    // state hops, every other state stands. Read by the renderer.
    float lift() const;

    void awake() override;
    void update() override;

private:
    std::string state_;
    float time_ = 0.0f;
    bool hops_ = false;  // state_ is "Run": compared when the state changes, not per draw
};

// Calls its event every `interval` seconds of its object's animation: a
// scene's way to make something happen on the beat of an animation. Like the
// animation, it stands still while the object's animator is disabled.
class AnimationEvents : public Component {
public:
    static void describe(ClassBuilder<AnimationEvents>& r);
    float interval = 1.0f;
    UiEvent onEvent;
    void update() override;

private:
    float elapsed_ = 0.0f;
};

class TextLabel : public Component {
public:
    TextLabel() : Component(Kind::TextLabel) {}
    static void describe(ClassBuilder<TextLabel>& r);
    std::string text;
    glm::vec4 color{1.0f};
    float size = 1.0f;  // height of a line in world units
};

class Camera : public Component {
public:
    Camera() : Component(Kind::Camera) {}
    static void describe(ClassBuilder<Camera>& r);

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    glm::vec4 background{0.1f, 0.12f, 0.18f, 1.0f};
    glm::vec4 fogColor{0.1f, 0.12f, 0.18f, 1.0f};
    float fogStart = 60.0f;
    float fogEnd = 160.0f;

    glm::mat4 view() const;
    glm::mat4 projection() const;  // for the world's screen size
    // Screen pixels (origin bottom-left) and z = distance in front of the
    // camera, to world space.
    glm::vec3 screenToWorldPoint(glm::vec3 screen) const;
    glm::vec3 worldToScreenPoint(glm::vec3 world) const;

    // Added on top of the transform for a moment (the vibration shake).
    glm::vec3 shake{0.0f};
};

// Told by kind, not cast.
template <>
struct ComponentCast<MeshRenderer> {
    static MeshRenderer* from(Component* c) { return c->kind_ == Component::Kind::MeshRenderer ? static_cast<MeshRenderer*>(c) : nullptr; }
};
template <>
struct ComponentCast<ParticleEmitter> {
    static ParticleEmitter* from(Component* c) { return c->kind_ == Component::Kind::ParticleEmitter ? static_cast<ParticleEmitter*>(c) : nullptr; }
};
template <>
struct ComponentCast<TextLabel> {
    static TextLabel* from(Component* c) { return c->kind_ == Component::Kind::TextLabel ? static_cast<TextLabel*>(c) : nullptr; }
};
template <>
struct ComponentCast<Animator> {
    static Animator* from(Component* c) { return c->kind_ == Component::Kind::Animator ? static_cast<Animator*>(c) : nullptr; }
};
template <>
struct ComponentCast<Camera> {
    static Camera* from(Component* c) { return c->kind_ == Component::Kind::Camera ? static_cast<Camera*>(c) : nullptr; }
};

}  // namespace zo
