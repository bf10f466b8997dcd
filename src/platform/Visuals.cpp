/*
 * Registers the visual components and does their per-frame work without drawing anything. Emitters
 * and animators advance by the world's clamped deltaTime in update(), and hold the particles,
 * state time and lift for a renderer to read. AnimationEvents follows the speed and enabled state
 * of the Animator on its own object. The camera builds its matrices and converts points from its
 * object's transform and the world's screen size.
 */
#include "platform/Visuals.h"

#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace zo {

// --- Material --------------------------------------------------------------

void Material::enableKeyword(const std::string& k) {
    if (k == "_EMISSION") emission = true;
}
void Material::disableKeyword(const std::string& k) {
    if (k == "_EMISSION") emission = false;
}
bool Material::isKeywordEnabled(const std::string& k) const { return k == "_EMISSION" && emission; }
void Material::setColor(const std::string& p, glm::vec4 c) {
    if (p == "_EmissionColor") emissionColor = c;
    else if (p == "_Color") color = c;
}
glm::vec4 Material::getColor(const std::string& p) const {
    if (p == "_EmissionColor") return emissionColor;
    if (p == "_Color") return color;
    // An unknown name reads as transparent black, not as an error.
    return glm::vec4(0.0f);
}

// The pointer leads into the renderer itself, so a write changes that object's material directly,
// and it must not be kept beyond the renderer's life.
Material* materialOf(SceneObject* obj) {
    if (!obj) return nullptr;
    auto* renderer = obj->getComponentInChildren<MeshRenderer>();
    return renderer ? &renderer->material : nullptr;
}

ZO_REGISTER(MeshRenderer)
void MeshRenderer::describe(ClassBuilder<MeshRenderer>& r) {
    r.field("mesh", &MeshRenderer::mesh).field("visible", &MeshRenderer::visible);
    // The colours and the emission flag lie inside material, where a pointer to a MeshRenderer
    // member cannot reach them, so they go through a getter and a setter.
    r.property<glm::vec4>(
        "color", [](const MeshRenderer& m) { return m.material.color; },
        [](MeshRenderer& m, glm::vec4 c) { m.material.color = c; });
    r.property<bool>(
        "emission", [](const MeshRenderer& m) { return m.material.emission; },
        [](MeshRenderer& m, bool e) { m.material.emission = e; });
    r.property<glm::vec4>(
        "emissionColor", [](const MeshRenderer& m) { return m.material.emissionColor; },
        [](MeshRenderer& m, glm::vec4 c) { m.material.emissionColor = c; });
}

// --- ParticleEmitter --------------------------------------------------------

ZO_REGISTER(ParticleEmitter)
void ParticleEmitter::describe(ClassBuilder<ParticleEmitter>& r) {
    r.field("playOnAwake", &ParticleEmitter::playOnAwake)
        .field("loop", &ParticleEmitter::loop)
        .field("duration", &ParticleEmitter::duration)
        .field("rate", &ParticleEmitter::rate).limit(0, 10000)
        .field("burst", &ParticleEmitter::burst).limit(0, 10000)
        .field("lifetime", &ParticleEmitter::lifetime)
        .field("speed", &ParticleEmitter::speed)
        .field("spread", &ParticleEmitter::spread)
        .field("gravity", &ParticleEmitter::gravity)
        .field("startSize", &ParticleEmitter::startSize)
        .field("endSize", &ParticleEmitter::endSize)
        .field("startColor", &ParticleEmitter::startColor)
        .field("endColor", &ParticleEmitter::endColor)
        .field("maxParticles", &ParticleEmitter::maxParticles).limit(0, 10000)
        .state("playing", &ParticleEmitter::playing_);
}

void ParticleEmitter::awake() {
    // Seeding comes before play(), because a burst already draws random numbers. The seed depends
    // on life_.order alone, so an emitter with the same order starts from the same seed.
    rng_.reseed(life_.order * 2654435761u + 17);
    // A negative maxParticles would turn into a huge size in the cast, hence the floor of 0. With
    // the room reserved, spawning does not reallocate unless maxParticles is raised later.
    particles_.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
    if (playOnAwake) play();
}

void ParticleEmitter::play() {
    if (playing_) return;  // playing an emitter that plays leaves it running
    playing_ = true;
    elapsed_ = 0.0f;
    carry_ = 0.0f;
    emit(burst);
}

// Leaves particles_ alone: update() goes on moving and ageing them until their lifetime is over,
// and isAlive() stays true until then.
void ParticleEmitter::stop() { playing_ = false; }

void ParticleEmitter::clear() { particles_.clear(); }

void ParticleEmitter::emit(int count) {
    for (int i = 0; i < count; ++i) spawn();
}

void ParticleEmitter::spawn() {
    // Counted before the cap is checked, so emittedTotal() includes particles dropped because the
    // emitter was full.
    ++emitted_;
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    glm::vec3 dir(rng_.range(-1.0f, 1.0f), rng_.range(-1.0f, 1.0f), rng_.range(-1.0f, 1.0f));
    const glm::vec3 fwd = object().up();
    // The small upward term keeps the sum from being zero when the random part exactly cancels
    // fwd, as normalizing a zero vector gives NaN.
    dir = glm::normalize(fwd + dir * spread + glm::vec3(0.0f, 1e-4f, 0.0f));
    // Position and lifetime are copied at birth, so moving the object or changing the field later
    // does not affect particles already in flight.
    particles_.push_back({object().position(), dir * speed * rng_.range(0.6f, 1.0f), 0.0f, lifetime});
}

void ParticleEmitter::update() {
    const float dt = time().deltaTime;
    // Live particles move even when the emitter is stopped. Expired ones are removed before new
    // ones spawn, which frees their places under maxParticles in the same frame, and new ones
    // first move in the next update.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    if (!playing_) return;
    elapsed_ += dt;
    // Carries the fraction of a particle over to the next frame, so the rate holds at any frame
    // length. At rate 25 and a dt of 0.1 this adds 2.5: two spawn now and 0.5 waits.
    carry_ += rate * dt;
    while (carry_ >= 1.0f) {
        spawn();
        carry_ -= 1.0f;
    }
    // Tested after spawning, so the frame that reaches duration still emits its share.
    if (!loop && elapsed_ >= duration) playing_ = false;
}

// --- Animator ------------------------------------------------------------

ZO_REGISTER(Animator)
void Animator::describe(ClassBuilder<Animator>& r) {
    r.field("defaultState", &Animator::defaultState)
        .field("speed", &Animator::speed)
        .state("state", &Animator::state_)
        .state("time", &Animator::time_)
        .state("hops", &Animator::hops_);
}

void Animator::awake() {
    state_ = defaultState;
    // Must be set here too: play("Run") returns early when "Run" is already the default state, and
    // would leave the flag false.
    hops_ = state_ == "Run";
}

void Animator::play(const std::string& state) {
    if (state == state_) return;
    state_ = state;
    time_ = 0.0f;
    hops_ = state_ == "Run";
}

// With time_ in seconds, the height climbs from 0 to 0.12 at about 0.175 and is back at 0 at about
// 0.349, where the next hop begins. Since update() scales time_ by speed, a faster animator also
// hops faster.
float Animator::lift() const {
    return hops_ ? 0.12f * std::abs(std::sin(time_ * 9.0f)) : 0.0f;  // a hop per step, about 3 steps a second
}

void Animator::update() { time_ += time().deltaTime * speed; }

// --- AnimationEvents -------------------------------------------------------

ZO_REGISTER(AnimationEvents)
void AnimationEvents::describe(ClassBuilder<AnimationEvents>& r) {
    r.field("interval", &AnimationEvents::interval).field("onEvent", &AnimationEvents::onEvent).state("elapsed", &AnimationEvents::elapsed_);
}

void AnimationEvents::update() {
    const Animator* anim = object().getComponent<Animator>();
    // Without an Animator the events run on plain frame time at speed 1.
    if (anim && !anim->enabled()) return;
    // An interval of 0 would satisfy the loop test every time, and the fmod below would then yield
    // NaN.
    if (interval <= 0.0f) return;
    elapsed_ += time().deltaTime * (anim ? anim->speed : 1.0f);
    // A tiny interval or a fast animator must not hold the frame: a few
    // events a frame catch up, the rest are dropped.
    constexpr int kMaxPerFrame = 8;
    for (int n = 0; elapsed_ >= interval; ++n) {
        if (n == kMaxPerFrame) {
            // Keeps the phase within the beat while dropping whole intervals. With an interval of
            // 0.25 and 2.6 elapsed, eight events leave 0.6, and fmod cuts that to 0.1.
            elapsed_ = std::fmod(elapsed_, interval);
            break;
        }
        elapsed_ -= interval;
        onEvent.invoke();
    }
}

// --- TextLabel -----------------------------------------------------------

ZO_REGISTER(TextLabel)
void TextLabel::describe(ClassBuilder<TextLabel>& r) {
    r.field("text", &TextLabel::text).field("color", &TextLabel::color).field("size", &TextLabel::size);
}

// --- Camera ----------------------------------------------------------------

ZO_REGISTER(Camera)
void Camera::describe(ClassBuilder<Camera>& r) {
    r.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("background", &Camera::background)
        .field("fogColor", &Camera::fogColor)
        .field("fogStart", &Camera::fogStart)
        .field("fogEnd", &Camera::fogEnd);
}

glm::mat4 Camera::view() const {
    // Shake moves the eye and the target together, so the picture shifts without turning. The two
    // point conversions below leave it out and work from the object's own position.
    const glm::vec3 eye = object().position() + shake;
    // Our cameras look down their +z (forward), with +y up.
    return glm::lookAtLH(eye, eye + object().forward(), object().up());
}

glm::mat4 Camera::projection() const {
    const Screen& s = world().screen();
    // A screen of zero height falls back to a square aspect instead of dividing by zero.
    const float aspect = s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

// screen.z is the depth along the camera's forward axis, not the straight-line distance. On a 720
// x 1280 screen with a 60 degree field of view, (720, 640, 10) has ndc (1, 0) and becomes local
// (3.25, 0, 10), which is then rotated and moved into the world.
glm::vec3 Camera::screenToWorldPoint(glm::vec3 screen) const {
    const Screen& s = world().screen();
    const float aspect = s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
    const float halfH = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float ndcX = s.width > 0 ? screen.x / static_cast<float>(s.width) * 2.0f - 1.0f : 0.0f;
    const float ndcY = s.height > 0 ? screen.y / static_cast<float>(s.height) * 2.0f - 1.0f : 0.0f;
    const glm::vec3 local(ndcX * halfH * aspect * screen.z, ndcY * halfH * screen.z, screen.z);
    return object().position() + object().rotation() * local;
}

// Undoes screenToWorldPoint step by step: local (3.25, 0, 10) gives about (720, 640, 10) again. A
// point behind the camera comes back with a negative z and mirrored x and y, so check z before
// using the pixels.
glm::vec3 Camera::worldToScreenPoint(glm::vec3 point) const {
    const Screen& s = world().screen();
    const float aspect = s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
    const float halfH = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 local = glm::inverse(object().rotation()) * (point - object().position());
    // A point level with the camera has no projection and would divide by zero, so it yields all
    // zeros.
    if (local.z == 0.0f) return glm::vec3(0.0f);
    const float ndcX = local.x / (local.z * halfH * aspect);
    const float ndcY = local.y / (local.z * halfH);
    return {(ndcX + 1.0f) * 0.5f * static_cast<float>(s.width), (ndcY + 1.0f) * 0.5f * static_cast<float>(s.height),
            local.z};
}

}  // namespace zo
