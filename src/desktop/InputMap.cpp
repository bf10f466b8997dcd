// InputMap.cpp - keys, mouse, fingers and gamepads.
#include "desktop/InputMap.h"

#include "engine/InputState.h"

#include <algorithm>

namespace zo::desktop {

namespace {
constexpr int kMousePointer = 0;           // the mouse, or the finger it plays on a phone
constexpr int kStickOn = 16000, kStickOff = 8000;  // hysteresis keeps a resting stick quiet
}  // namespace

// Return, Escape, Space and the arrows get fixed names here. Any other key takes SDL's own name
// with its spaces removed, so "Left Shift" becomes "LeftShift".
std::string keyName(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN: return "Return";
        case SDLK_ESCAPE: return "Escape";
        case SDLK_SPACE: return "Space";
        case SDLK_LEFT: return "Left";
        case SDLK_RIGHT: return "Right";
        case SDLK_UP: return "Up";
        case SDLK_DOWN: return "Down";
        default: break;
    }
    std::string name = SDL_GetKeyName(key);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

// Every name returned here starts with "Pad", as do the two stick names. handle() relies on that
// prefix to tell a pad's held keys from the keyboard's when a pad is unplugged, so a new button
// must keep it.
std::string padButtonName(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "PadA";
        case SDL_CONTROLLER_BUTTON_B: return "PadB";
        case SDL_CONTROLLER_BUTTON_X: return "PadX";
        case SDL_CONTROLLER_BUTTON_Y: return "PadY";
        case SDL_CONTROLLER_BUTTON_BACK: return "PadBack";
        case SDL_CONTROLLER_BUTTON_START: return "PadStart";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "PadLeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "PadRightShoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "PadDpadUp";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "PadDpadDown";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "PadDpadLeft";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "PadDpadRight";
        // A button without a name gives "", which handle() takes as a sign to drop the event.
        default: return "";
    }
}

InputMap::InputMap() = default;

InputMap::~InputMap() { closeControllers(); }

// Emptying the map after closing makes a second call do nothing, so the destructor may run after
// an explicit call.
void InputMap::closeControllers() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    pads_.clear();
}

// Scales window coordinates to pixels and turns y from down to up. With an 800x600 window on a
// 1600x1200 drawable, (100, 50) becomes (200, 1100). A window side of zero uses a scale of 1
// instead of dividing by it.
glm::vec2 InputMap::toScreen(float x, float y, const InputTarget& t) const {
    const float sx = t.window.x > 0 ? t.drawable.x / t.window.x : 1.0f;
    const float sy = t.window.y > 0 ? t.drawable.y / t.window.y : 1.0f;
    return {x * sx, t.drawable.y - y * sy};
}

// Keyboard, pad buttons and stick all go through here, so keysHeld_ knows what to let go later. A
// name is listed once even when key repeat sends several downs, and an up for a name that isn't
// listed leaves the list as it was.
void InputMap::key(const std::string& name, bool down, InputTarget& t) {
    t.in.setKey(name, down);
    if (down && std::find(keysHeld_.begin(), keysHeld_.end(), name) == keysHeld_.end()) keysHeld_.push_back(name);
    if (!down) keysHeld_.erase(std::remove(keysHeld_.begin(), keysHeld_.end(), name), keysHeld_.end());
}

// Gives a new finger the smallest id in use by no other: with 1 and 2 down, lifting 1 lets the
// next finger take 1 again. Without create, an unknown finger gives -1.
int InputMap::fingerId(SDL_FingerID f, bool create) {
    auto it = fingers_.find(f);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    auto taken = [&](int v) {
        return std::any_of(fingers_.begin(), fingers_.end(), [v](const auto& kv) { return kv.second == v; });
    };
    int id = 1;  // 0 is the mouse's
    while (taken(id)) ++id;
    fingers_[f] = id;
    return id;
}

// Turns the axis into two keys, each reported only when its state changes. A push to 17000 presses
// PadStickRight, easing back to 12000 keeps it held, and 7000 lets it go. The flag is set inside
// the call, so the next event already sees the new state.
void InputMap::stick(int value, InputTarget& t) {
    if (value < -kStickOn && !stickLeft_) key("PadStickLeft", stickLeft_ = true, t);
    if (value > -kStickOff && stickLeft_) key("PadStickLeft", stickLeft_ = false, t);
    if (value > kStickOn && !stickRight_) key("PadStickRight", stickRight_ = true, t);
    if (value < kStickOff && stickRight_) key("PadStickRight", stickRight_ = false, t);
}

void InputMap::handle(const SDL_Event& e, InputTarget& t, bool pointerFree, bool keysFree) {
    engine::InputState& in = t.in;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            if (!keysFree && down) return;  // typing into the inspector; ups still end held keys
            key(keyName(e.key.keysym.sym), down, t);
            return;
        }
        case SDL_MOUSEMOTION: {
            // With button 0 already down, motion still passes, so a drag begun in the game goes on
            // when the pointer crosses the inspector.
            if (!pointerFree && !in.mouseButton(0)) return;
            const glm::vec2 p = toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), t);
            // A finger's emulated mouse moves the mouse, not a pointer: the finger's own events do.
            const bool own = e.motion.which != SDL_TOUCH_MOUSEID;
            in.setMousePosition(p, own);
            // The event's own button mask decides whether this is a drag; a mouse moving with no
            // left button down moves no touch.
            if (own && mouseIsTouch_ && (e.motion.state & SDL_BUTTON_LMASK)) in.touchMove(kMousePointer, p);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Only presses are held back. A release must pass, or a button pressed in the game
            // would stay down.
            if (!pointerFree && down) return;
            const glm::vec2 p = toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y), t);
            // SDL numbers left, middle, right; the game numbers left, right, middle.
            const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            const bool own = e.button.which != SDL_TOUCH_MOUSEID;
            in.setMousePosition(p, own);
            if (button >= 0) in.setMouseButton(button, down, own);
            // Only the left button doubles as a touch. Emulated mouse events stop here because the
            // finger's own events already report that touch, and it would otherwise count twice.
            if (button != 0 || !own) return;
            if (mouseIsTouch_) {
                if (down) in.touchDown(kMousePointer, p);
                else in.touchUp(kMousePointer, p);
            }
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so they scale straight to
            // pixels without toScreen(). On a drawable 1200 high, y = 0.25 from the top becomes
            // 900 from the bottom.
            const glm::vec2 p{e.tfinger.x * t.drawable.x, (1.0f - e.tfinger.y) * t.drawable.y};
            const int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            // A finger without an id, such as one still resting on the screen after releaseAll(),
            // is ignored until it touches down again.
            if (id < 0) return;
            if (e.type == SDL_FINGERDOWN) {
                in.touchDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                in.touchMove(id, p);
            } else {
                in.touchUp(id, p);
                // The id is free for another finger only once its touchUp has been sent.
                fingers_.erase(e.tfinger.fingerId);
            }
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // In this event `which` is a device index, while the removal event carries the
            // joystick's instance id. The map is therefore keyed by instance id, so that removal
            // finds the pad.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            return;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it == pads_.end()) return;
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            // What it held lets go (with one pad gone, nothing can hold its keys).
            std::vector<std::string> held = keysHeld_;
            // The loop walks a copy because key() erases from keysHeld_ as it goes.
            for (const auto& k : held)
                if (k.rfind("Pad", 0) == 0) key(k, false, t);
            // key() leaves these flags alone; left set, they would swallow the next push of the
            // stick.
            stickLeft_ = stickRight_ = false;
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const std::string name = padButtonName(e.cbutton.button);
            if (!name.empty()) key(name, e.type == SDL_CONTROLLERBUTTONDOWN, t);
            return;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick(e.caxis.value, t);
            return;
        default: return;
    }
}

void InputMap::releaseAll(InputTarget& t) {
    engine::InputState& in = t.in;
    // First: whatever a pointer held lets go without a click.
    in.cancelPointers();
    // Calls setKey directly, since key() would erase from the list being walked.
    for (const auto& k : keysHeld_) in.setKey(k, false);
    keysHeld_.clear();
    stickLeft_ = stickRight_ = false;
    for (int b = 0; b < 3; ++b) in.setMouseButton(b, false);
    // No finger's last position is kept here, so touches end at the mouse position.
    for (auto& [f, id] : fingers_) in.touchUp(id, in.mousePosition());
    if (mouseIsTouch_) in.touchUp(kMousePointer, in.mousePosition());
    fingers_.clear();
}

bool InputMap::rumble(std::int64_t milliseconds) {
    // Clamped while still 64-bit, so a negative time becomes 0 rather than a huge unsigned one,
    // and 9000 becomes 5000.
    const auto ms = static_cast<Uint32>(std::clamp<std::int64_t>(milliseconds, 0, 5000));
    for (auto& [id, pad] : pads_) SDL_GameControllerRumble(pad, 0xA000, 0xFFFF, ms);
    // Tells whether a pad is connected, not whether it could rumble: the result of each rumble
    // call is not looked at.
    return !pads_.empty();
}

}  // namespace zo::desktop
