// Zo_StartButton - holds the run flag and works the start/stop button.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <string>
#include <vector>

class Zo_StartButton : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_StartButton>& r);

    bool bMoveStart = false;                  // the run flag: true while a run is in progress
    zo::Ref<zo::UiButton> StartButton;
    zo::Ref<zo::UiImage> ButtonImage;         // the image on StartButton's object, found at creation
    std::vector<std::string> ButtonSprite;    // [0] shown while running, [1] while stopped
    zo::Ref<zo::UiButton> continueButton;     // enabled only while the device is online

    void awake() override;
    void update() override;

    void PlayOrStop();
    void PlayOrStopQx();
    void ChangeButtonImage();
};
