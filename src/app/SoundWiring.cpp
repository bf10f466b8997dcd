// SoundWiring.cpp - the ear on the player and the sound switches' labels.
#include "app/SoundWiring.h"

#include "engine/Runtime.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zo::app {

// Sits on the player's object and notes what enters its box and which
// buttons go down; it only listens.
class SoundEar final : public Component {
public:
    static void describe(ClassBuilder<SoundEar>& r) { r.entry("Heard", &SoundEar::Heard); }
    void Heard() { ++heard.presses; }

    void onTriggerEnter(BoxCollider& other) override {
        desktop::Heard::Touch t{other.object().tag(), other.object().name(), 0, other.object().position().x};
        if (auto* n = other.object().getComponent<Zo_Qx_OwnNumber>()) t.number = n->nThisnumber;
        heard.touches.push_back(std::move(t));
    }

    desktop::Heard heard;
};

ZO_REGISTER(SoundEar)

SoundWiring::SoundWiring() = default;
SoundWiring::~SoundWiring() = default;

void SoundWiring::beforeListen(engine::Runtime& rt, const desktop::SoundPrefs& prefs) {
    if (rt.sceneLoads() != sceneLoads_) {
        sceneLoads_ = rt.sceneLoads();
        for (std::size_t i = 0; i < std::size(desktop::kSoundSwitches); ++i) {
            SceneObject* o = rt.findPath(desktop::kSoundSwitches[i].path);
            switches_[i] = o ? o->getComponent<UiToggle>() : nullptr;
        }
        showSwitches(prefs);
        attachEar(rt);
    } else if (player_ && !ear_) {
        attachEar(rt);
    }
}

void SoundWiring::attachEar(engine::Runtime& rt) {
    player_ = rt.find("Playercore");
    if (SceneObject* p = player_.get()) {
        ear_ = p->getComponent<SoundEar>();
        if (!ear_) ear_ = p->addComponent<SoundEar>();
    }
    // Every button of the scene's UI (the world lists children too). A tap
    // can press and release a button within one frame, so the ear hears
    // each press through the button's own event.
    const EntryPoint* heard = Registry::instance().find("SoundEar")->entry("Heard");
    for (auto& obj : rt.objects()) {
        if (auto* b = obj->getComponent<UiButton>(); b && ear_) {
            const bool bound = std::any_of(b->onPress.bindings.begin(), b->onPress.bindings.end(),
                                           [&](const EventBinding& e) { return e.target.get() == ear_.get(); });
            if (!bound) b->onPress.bindings.push_back({Ref<Component>(ear_.get()), heard, {}});
        }
    }
}

const desktop::Heard& SoundWiring::heard() const {
    static const desktop::Heard kNothing;
    const SoundEar* ear = ear_.get();
    return ear ? ear->heard : kNothing;
}

void SoundWiring::afterListen(const desktop::SoundPrefs& prefs) {
    if (SoundEar* ear = ear_.get()) {
        ear->heard.touches.clear();
        ear->heard.presses = 0;
    }
    if (prefs.sound != shown_.sound || prefs.music != shown_.music) showSwitches(prefs);
}

void SoundWiring::showSwitches(const desktop::SoundPrefs& prefs) {
    shown_ = prefs;
    for (std::size_t i = 0; i < std::size(desktop::kSoundSwitches); ++i) {
        UiToggle* t = switches_[i].get();
        if (!t) continue;
        const desktop::SoundSwitch& s = desktop::kSoundSwitches[i];
        const bool on = prefs.*s.pref;
        if (t->isOn != on) t->setIsOn(on);
        if (auto* text = t->object().getComponent<UiText>()) text->text = std::string(s.name) + (on ? ": on" : ": off");
    }
}

}  // namespace zo::app
