#include "ui/Zo_DIsplayTouch.h"

#include "platform/Input.h"
#include "ui/Zo_OSCheak.h"

ZO_REGISTER(Zo_DIsplayTouch)
void Zo_DIsplayTouch::describe(zo::ClassBuilder<Zo_DIsplayTouch>& r) {
    r.field("tapEffect", &Zo_DIsplayTouch::tapEffect)
        .field("_camera", &Zo_DIsplayTouch::_camera)
        .field("OS", &Zo_DIsplayTouch::OS);
}

void Zo_DIsplayTouch::update() {
    const int platform = OS ? OS->nPlatform : 0;
    const zo::Input& in = input();
    switch (platform) {
        case Zo_OSCheak::kAndroid:
        case Zo_OSCheak::kIPhone:
            // Only the first finger, and only in the frame it touched down.
            if (in.touchCount() > 0 && in.touches()[0].phase == zo::TouchPhase::Began) ShowTap();
            break;
        case Zo_OSCheak::kWindows:
        case Zo_OSCheak::kOther:
            if (in.mouseButtonDown(0)) ShowTap();
            break;
        default: break;
    }
}

// The pointer follows the first touch, so one path serves both kinds of platform.
void Zo_DIsplayTouch::ShowTap() {
    if (!tapEffect || !_camera) return;
    const glm::vec2 pointer = input().mousePosition();
    // Adding the forward direction puts the point 10 in front of a camera
    // looking down +z (the z component is the depth); x and y shift by a hair.
    const glm::vec3 screen = glm::vec3(pointer, 0.0f) + 10.0f * _camera->object().forward();
    tapEffect->object().setPosition(_camera->screenToWorldPoint(screen));
    tapEffect->emit(1);
}
