// Zo_OSCheak - records at creation which platform the game runs on.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_OSCheak : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_OSCheak>& r);

    static constexpr int kAndroid = 1;
    static constexpr int kIPhone = 2;
    static constexpr int kWindows = 3;
    static constexpr int kOther = 4;

    int nPlatform = 0;  // 1 Android, 2 iOS, 3 Windows desktop, 4 anything else

    void awake() override;
};
