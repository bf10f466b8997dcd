/*
 * Steers its object sideways by touch or keys, depending on the platform number, and pushes its
 * rigid body when it enters a box tagged guard. Touch steering starts from the object's current
 * position, while the keys work on tpos, a copy taken in awake. bleft remembers the side of the
 * last touch step and gives the push its direction.
 */
#include "gate_variant/Zo_TESTTEST.h"

#include "platform/Input.h"
#include "platform/Log.h"
#include "ui/Zo_OSCheak.h"

#include <algorithm>
#include <sstream>

ZO_REGISTER(Zo_TESTTEST)
void Zo_TESTTEST::describe(zo::ClassBuilder<Zo_TESTTEST>& r) {
    r.field("Player", &Zo_TESTTEST::Player)
        .field("accel", &Zo_TESTTEST::accel)
        .state("bleft", &Zo_TESTTEST::bleft)
        .state("pos", &Zo_TESTTEST::pos)
        .state("pos_ALL", &Zo_TESTTEST::pos_ALL)
        .field("speed", &Zo_TESTTEST::speed)
        .field("sensitive", &Zo_TESTTEST::sensitive)
        .state("tpos", &Zo_TESTTEST::tpos)
        .field("OS", &Zo_TESTTEST::OS);
}

namespace {

// A float the way the game prints one: "0", "-2.5", "14.45".
std::string floatText(float v) {
    // The stream's default format keeps six significant digits and drops trailing zeros, where
    // std::to_string would print 14.450000.
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

void Zo_TESTTEST::awake() { tpos = object().position(); }

void Zo_TESTTEST::update() {
    switch (OS ? OS->nPlatform : 0) {
        case Zo_OSCheak::kIPhone: steerByTouch(0.1f, 14.5f, -2.5f); break;
        case Zo_OSCheak::kWindows: steerByKeys(); break;
        case Zo_OSCheak::kOther: steerByTouch(0.05f, 11.5f, -0.5f); break;
        default: break;  // Android and unknown platforms do not steer
    }
}

// Moves one step of speed * k per frame while the finger is beyond the dead zone around pos, and
// stops at the given limits. With speed 2 and k 0.1 a step is 0.2.
void Zo_TESTTEST::steerByTouch(float k, float rightLimit, float leftLimit) {
    const auto& touches = input().touches();
    const auto active = std::count_if(touches.begin(), touches.end(), [](const zo::Touch& t) {
        return t.phase != zo::TouchPhase::Ended && t.phase != zo::TouchPhase::Canceled;
    });
    // Ended and cancelled touches may still be in the list, so they are not counted; two fingers
    // or none do not steer.
    if (active != 1) return;

    const zo::Touch& touch = touches.front();
    glm::vec3 p = object().position();
    switch (touch.phase) {
        case zo::TouchPhase::Began:
            // The start of a touch becomes the reference that later movement is measured from.
            pos = touch.position.x;
            pos_ALL = touch.position.x - pos;
            log().debug(floatText(pos_ALL));
            if (pos_ALL > sensitive) {  // only with a negative dead zone
                bleft = false;
                p.x = std::min(p.x + speed * k, rightLimit);
                object().setPosition(p);
            }
            break;
        case zo::TouchPhase::Moved:
            pos_ALL = touch.position.x - pos;
            log().debug(floatText(pos_ALL));
            // pos stays put outside the dead zone, so each further Moved frame steps again. With
            // sensitive 10 and pos 100, a touch at 115 steps right; one at 105 steps nowhere and
            // makes 105 the new reference.
            if (pos_ALL > sensitive) {
                bleft = false;
                p.x = std::min(p.x + speed * k, rightLimit);
                object().setPosition(p);
            } else if (pos_ALL < -sensitive) {
                bleft = true;
                p.x = std::max(p.x - speed * k, leftLimit);
                object().setPosition(p);
            } else {
                pos = touch.position.x;  // inside the dead zone the reference follows the finger
            }
            break;
        default: break;
    }
}

void Zo_TESTTEST::steerByKeys() {
    // Left wins when both are held.
    if (input().key("Left")) {
        log().debug(floatText(tpos.x));
        tpos.x -= speed * 0.1f;
        if (tpos.x < -2.5f) tpos.x = -2.5f;
        // Writes all of tpos, so y and z return to their values from awake as well.
        object().setPosition(tpos);
    } else if (input().key("Right")) {
        tpos.x = std::min(tpos.x + speed * 0.1f, 14.5f);
        object().setPosition(tpos);
    }
}

void Zo_TESTTEST::onTriggerEnter(zo::BoxCollider& other) {
    if (other.object().tag() != "guard") return;
    zo::RigidBody* body = getComponent<zo::RigidBody>();
    if (!body) return;
    // The impulse runs along the object's own right axis, positive after a step to the left and
    // negative otherwise; accel 1.5 gives a strength of 30.
    body->addForce(object().right() * (bleft ? 20.0f : -20.0f) * accel, zo::ForceMode::Impulse);
}
