/*
 * Keeps the vibration setting in step in three places: the settings store, bVibrate and the label.
 * Creation reads the store, where a missing key counts as off; a change writes the store first and
 * then reads it back.
 */
#include "ui/Zo_Qx_VibrateEnable.h"

#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/World.h"

ZO_REGISTER(Zo_Qx_VibrateEnable)
void Zo_Qx_VibrateEnable::describe(zo::ClassBuilder<Zo_Qx_VibrateEnable>& r) {
    r.field("text", &Zo_Qx_VibrateEnable::text)
        .field("textString_ON", &Zo_Qx_VibrateEnable::textString_ON)
        .field("textString_OFF", &Zo_Qx_VibrateEnable::textString_OFF)
        .state("bVibrate", &Zo_Qx_VibrateEnable::bVibrate)
        .entry("Changevibrate", &Zo_Qx_VibrateEnable::Changevibrate);
}

void Zo_Qx_VibrateEnable::awake() {
    zo::SettingsStore& store = world().settings();
    log().debug(static_cast<int>(store.getInt(kKey, 0)));
    // Any non-zero value is on: an odd stored value must not leave it stuck.
    bVibrate = store.getInt(kKey, 0) != 0;
    ShowSetting();
}

void Zo_Qx_VibrateEnable::Changevibrate() {
    zo::SettingsStore& store = world().settings();
    store.setInt(kKey, bVibrate ? 0 : 1);
    store.save();
    // Reading back makes the flag follow what the store holds. A stored 5 counts as on, so the
    // next change writes 0.
    bVibrate = store.getInt(kKey, 0) != 0;
    ShowSetting();
}

void Zo_Qx_VibrateEnable::ShowSetting() {
    if (text) text->text = bVibrate ? textString_ON : textString_OFF;
}
