// InputMap.cpp - keys, mouse, fingers and gamepads.
#include "desktop/InputMap.h"

#include "engine/Runtime.h"
#include "platform/Ui.h"

#include <algorithm>

namespace zo::desktop {

namespace {

// Hold sources: keys and pad buttons, each apart from pointers (negative).
constexpr int kKeyLeft = 1, kKeyRight = 2;
int padSource(SDL_JoystickID pad, int slot) { return 100 + static_cast<int>(pad) * 8 + slot; }
enum PadSlot { kShoulderLeft, kShoulderRight, kStickLeft, kStickRight, kPadLeft, kPadRight };

constexpr int kMousePointer = 0;           // the mouse, or the finger it plays on a phone
constexpr int kStickOn = 16000, kStickOff = 8000;  // hysteresis keeps a resting stick quiet

UiButton* buttonAt(engine::Runtime& rt, const char* path) {
    SceneObject* o = rt.findPath(path);
    return o ? o->getComponent<UiButton>() : nullptr;
}

}  // namespace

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

InputMap::InputMap() = default;

InputMap::~InputMap() { closeControllers(); }

void InputMap::closeControllers() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    pads_.clear();
}

glm::vec2 InputMap::toScreen(float x, float y, const InputTarget& t) const {
    const float sx = t.window.x > 0 ? t.drawable.x / t.window.x : 1.0f;
    const float sy = t.window.y > 0 ? t.drawable.y / t.window.y : 1.0f;
    return {x * sx, t.drawable.y - y * sy};
}

void InputMap::pointerDown(int id, glm::vec2 p, InputTarget& t) {
    t.layout.build(t.rt.objects(), t.drawable);
    t.ui.down(id, p, t.layout);
}

void InputMap::pointerMove(int id, glm::vec2 p, InputTarget& t) {
    t.layout.build(t.rt.objects(), t.drawable);
    t.ui.move(id, p, t.layout);
}

void InputMap::pointerUp(int id, glm::vec2 p, InputTarget& t) {
    t.layout.build(t.rt.objects(), t.drawable);
    t.ui.up(id, p, t.layout);
}

void InputMap::holdMove(int source, const char* path, bool down, InputTarget& t) {
    if (down) t.ui.hold(source, buttonAt(t.rt, path));
    else t.ui.letGo(source);
}

void InputMap::clickStart(InputTarget& t) {
    if (UiButton* b = buttonAt(t.rt, kStartButtonPath)) b->click();
}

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

void InputMap::stick(SDL_JoystickID pad, int value, InputTarget& t) {
    const int left = padSource(pad, kStickLeft), right = padSource(pad, kStickRight);
    if (value < -kStickOn && !t.ui.holding(left)) holdMove(left, kLeftButtonPath, true, t);
    if (value > -kStickOff && t.ui.holding(left)) holdMove(left, kLeftButtonPath, false, t);
    if (value > kStickOn && !t.ui.holding(right)) holdMove(right, kRightButtonPath, true, t);
    if (value < kStickOff && t.ui.holding(right)) holdMove(right, kRightButtonPath, false, t);
}

void InputMap::handle(const SDL_Event& e, InputTarget& t, bool pointerFree, bool keysFree) {
    Input& in = t.rt.inputState();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            if (!keysFree && down) return;  // typing into the inspector; ups still end held keys
            const std::string name = keyName(e.key.keysym.sym);
            in.setKey(name, down);
            if (down && std::find(keysHeld_.begin(), keysHeld_.end(), name) == keysHeld_.end()) keysHeld_.push_back(name);
            if (!down) keysHeld_.erase(std::remove(keysHeld_.begin(), keysHeld_.end(), name), keysHeld_.end());
            if (e.key.repeat) return;
            if (e.key.keysym.sym == SDLK_LEFT) holdMove(kKeyLeft, kLeftButtonPath, down, t);
            if (e.key.keysym.sym == SDLK_RIGHT) holdMove(kKeyRight, kRightButtonPath, down, t);
            if (e.key.keysym.sym == SDLK_RETURN && down) clickStart(t);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (!pointerFree && !in.mouseButton(0)) return;
            const glm::vec2 p = toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), t);
            in.setMousePosition(p);
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the finger's own events work the UI
            if (mouseIsTouch_ && (e.motion.state & SDL_BUTTON_LMASK)) in.touchMove(kMousePointer, p);
            pointerMove(kMousePointer, p, t);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (!pointerFree && down) return;
            const glm::vec2 p = toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y), t);
            // SDL numbers left, middle, right; the game numbers left, right, middle.
            const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            in.setMousePosition(p);
            if (button >= 0) in.setMouseButton(button, down);
            if (button != 0 || e.button.which == SDL_TOUCH_MOUSEID) return;
            if (mouseIsTouch_) {
                if (down) in.touchDown(kMousePointer, p);
                else in.touchUp(kMousePointer, p);
            }
            if (down) pointerDown(kMousePointer, p, t);
            else pointerUp(kMousePointer, p, t);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const glm::vec2 p{e.tfinger.x * t.drawable.x, (1.0f - e.tfinger.y) * t.drawable.y};
            const int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) return;
            if (e.type == SDL_FINGERDOWN) {
                in.touchDown(id, p);
                pointerDown(id, p, t);
            } else if (e.type == SDL_FINGERMOTION) {
                in.touchMove(id, p);
                pointerMove(id, p, t);
            } else {
                in.touchUp(id, p);
                pointerUp(id, p, t);
                fingers_.erase(e.tfinger.fingerId);
            }
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            return;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it == pads_.end()) return;
            for (int slot = kShoulderLeft; slot <= kPadRight; ++slot) t.ui.letGo(padSource(it->first, slot));
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            const SDL_JoystickID pad = e.cbutton.which;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: holdMove(padSource(pad, kShoulderLeft), kLeftButtonPath, down, t); break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: holdMove(padSource(pad, kShoulderRight), kRightButtonPath, down, t); break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT: holdMove(padSource(pad, kPadLeft), kLeftButtonPath, down, t); break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: holdMove(padSource(pad, kPadRight), kRightButtonPath, down, t); break;
                case SDL_CONTROLLER_BUTTON_START: if (down) clickStart(t); break;
                default: break;
            }
            return;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick(e.caxis.which, e.caxis.value, t);
            return;
        default: return;
    }
}

void InputMap::releaseAll(InputTarget& t) {
    Input& in = t.rt.inputState();
    for (const auto& k : keysHeld_) in.setKey(k, false);
    keysHeld_.clear();
    for (int b = 0; b < 3; ++b) in.setMouseButton(b, false);
    for (auto& [f, id] : fingers_) in.touchUp(id, in.mousePosition());
    if (mouseIsTouch_) in.touchUp(kMousePointer, in.mousePosition());
    fingers_.clear();
    t.ui.letGoAll();
}

bool InputMap::rumble(std::int64_t milliseconds) {
    const auto ms = static_cast<Uint32>(std::clamp<std::int64_t>(milliseconds, 0, 5000));
    for (auto& [id, pad] : pads_) SDL_GameControllerRumble(pad, 0xA000, 0xFFFF, ms);
    return !pads_.empty();
}

}  // namespace zo::desktop
