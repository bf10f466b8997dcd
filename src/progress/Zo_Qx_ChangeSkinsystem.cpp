/*
 * Draws the skin screen from the stored settings and records the player's choice. awake() and
 * ShowView() both go through InitView(), which locks the skins, opens those the store marks as
 * unlocked, loads the choice and places the marker. The lists count from 0 while skins and their
 * unlock keys count from 1, so skin 2 sits at index 1. skinNumber holds the index and is also what
 * the player model reads.
 */
#include "progress/Zo_Qx_ChangeSkinsystem.h"

#include "core/Priorities.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "progress/Zo_Qx_Database.h"

#include <string>

ZO_REGISTER(Zo_Qx_ChangeSkinsystem)
void Zo_Qx_ChangeSkinsystem::describe(zo::ClassBuilder<Zo_Qx_ChangeSkinsystem>& r) {
    r.field("view", &Zo_Qx_ChangeSkinsystem::view)
        .field("lockImage", &Zo_Qx_ChangeSkinsystem::lockImage)
        .field("selectImage", &Zo_Qx_ChangeSkinsystem::selectImage)
        .field("ButtonEnable", &Zo_Qx_ChangeSkinsystem::ButtonEnable)
        .field("skinNumber", &Zo_Qx_ChangeSkinsystem::skinNumber)
        .field("DB", &Zo_Qx_ChangeSkinsystem::DB)
        .field("Hiscore", &Zo_Qx_ChangeSkinsystem::Hiscore)
        .field("playcount", &Zo_Qx_ChangeSkinsystem::playcount)
        .entry("ShowView", &Zo_Qx_ChangeSkinsystem::ShowView)
        .entry("HideView", &Zo_Qx_ChangeSkinsystem::HideView)
        .entry("setSkinNumber", &Zo_Qx_ChangeSkinsystem::setSkinNumber)
        // Before the player model, which reads skinNumber at its creation.
        .priority(priority::kSkinScreen);
}

namespace {

// Overlays and markers come and go with their object, so a picture drawn on
// them (a padlock, a tick) goes too.
void show(const zo::Ref<zo::UiImage>& image, bool shown) {
    if (image) image->object().setActive(shown);
}

// Each list is checked by itself, so a lock without a button, or a null entry, is passed over.
void setUnlocked(const std::vector<zo::Ref<zo::UiImage>>& locks, const std::vector<zo::Ref<zo::UiButton>>& buttons,
                 std::size_t i, bool unlocked) {
    if (i < locks.size()) show(locks[i], !unlocked);
    if (i < buttons.size() && buttons[i]) buttons[i]->interactable = unlocked;
}

}  // namespace

void Zo_Qx_ChangeSkinsystem::awake() {
    if (view) view->setActive(false);
    // Needed although the panel is hidden: it loads skinNumber, which the player model reads at
    // its own creation.
    InitView();
}

void Zo_Qx_ChangeSkinsystem::ShowView() {
    if (view) view->setActive(true);
    InitView();
}

void Zo_Qx_ChangeSkinsystem::HideView() {
    if (view) view->setActive(false);
}

void Zo_Qx_ChangeSkinsystem::setSkinNumber(int num) {
    // The buttons pass 0 ... 19; anything else names no skin and is not stored.
    if (num < 0 || num >= kSkins) return;
    skinNumber = num;
    showMarker(num);
    // Without DB the choice lives in skinNumber alone, and LoadSkinNumber() then keeps it.
    if (DB) DB->SaveSkin("skinnum", num);
}

void Zo_Qx_ChangeSkinsystem::LoadSkinNumber() {
    if (DB) skinNumber = DB->LoadSkin("skinnum");
    if (skinNumber < 0 || skinNumber >= kSkins) {
        log().debug("skinnum " + std::to_string(skinNumber) + " names no skin; showing skin 1");
        // Only the copy in memory falls back to index 0; the stored value stays until
        // setSkinNumber() saves another.
        skinNumber = 0;
    }
}

void Zo_Qx_ChangeSkinsystem::InitView() {
    log().debug("Test");
    // Locking comes first, so a skin whose key was deleted since the last call is locked again.
    // lockImage sets the range, so it needs an entry, even a null one, for each button.
    for (std::size_t i = 0; i < lockImage.size(); ++i) setUnlocked(lockImage, ButtonEnable, i, false);

    setUnlocked(lockImage, ButtonEnable, 0, true);  // skin 1 is always there
    const zo::SettingsStore& store = world().settings();
    // "bSkinUnlock2" opens index 1 and "bSkinUnlock20" opens index 19.
    for (int skin = 2; skin <= kSkins; ++skin) {
        // Exactly 1: any other stored value keeps the skin locked here.
        if (store.getInt("bSkinUnlock" + std::to_string(skin), 0) == 1)
            setUnlocked(lockImage, ButtonEnable, static_cast<std::size_t>(skin - 1), true);
    }

    LoadSkinNumber();
    showMarker(skinNumber);

    if (DB) {
        if (Hiscore) Hiscore->text = std::to_string(DB->LoadHighScore());
        if (playcount) playcount->text = std::to_string(DB->LoadPlaycount());
    }
}

void Zo_Qx_ChangeSkinsystem::showMarker(int index) {
    // Clearing the markers first leaves at most one shown; an index past the end of the list
    // leaves none.
    for (const auto& marker : selectImage) show(marker, false);
    if (index >= 0 && static_cast<std::size_t>(index) < selectImage.size()) show(selectImage[static_cast<std::size_t>(index)], true);
}
