// UiInput.h - step 1b of the frame: this frame's pointers and keys work the
// scene's UI. Every front end (window, page, headless script) only fills
// Input; the buttons are pressed here, so a scripted tap at a button's place
// presses it exactly as a finger on the window does.
//
// While an ad is up it has the screen: a pointer going down is a tap on the
// ad (or on its close control) and Escape works the close control; nothing
// reaches the game's UI. Keys and gamepad buttons that work on-screen
// buttons come from <assets>/bindings.json:
//
//   { "buttons": [ { "path": "Canvas/LeftButton", "hold": ["Left", "PadDpadLeft"] },
//                  { "path": "Canvas/StartButton", "click": ["Return", "PadStart"] } ] }
//
// A "hold" key holds the button down like a finger; a "click" key taps it.
#pragma once

#include "engine/UiLayout.h"
#include "engine/UiPointers.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zo {
class Log;
}

namespace zo::engine {

class Runtime;

struct KeyBinding {
    std::string path;               // the button's object, from a top-level object
    std::vector<std::string> hold;  // key names that hold it down
    std::vector<std::string> click; // key names that tap it
};

// Parses the bindings file. Returns the error ("bindings.json: /buttons/0/hold:
// expected a list of key names") or nothing.
std::optional<std::string> parseBindings(const std::string& text, const std::string& fileName,
                                         std::vector<KeyBinding>* out);

class UiInput {
public:
    // Reads a bindings file; a missing file binds nothing, a bad one is logged.
    void loadBindings(const std::filesystem::path& file, Log& log);
    void setBindings(std::vector<KeyBinding> bindings) {
        bindings_ = std::move(bindings);
        seen_.assign(bindings_.size(), Seen{});
    }
    const std::vector<KeyBinding>& bindings() const { return bindings_; }

    // Step 1b: routes the pointer changes and key edges of this frame. Each
    // change is routed once, however often the frame runs on the same input
    // (until InputState::beginFrame starts the next).
    void step(Runtime& rt);

    // The layout the last routed pointer saw.
    const UiLayout& layout() const { return layout_; }

private:
    UiButton* button(Runtime& rt, const KeyBinding& b) const;

    std::vector<KeyBinding> bindings_;
    UiLayout layout_;
    UiPointers pointers_;
    std::uint64_t serial_ = ~std::uint64_t{0};
    std::size_t routed_ = 0;  // pointer events of this serial already routed
    struct Seen {
        std::uint64_t down = 0, up = 0;  // a bit per key of a binding: its edge was routed
    };
    std::vector<Seen> seen_;
    bool escapeSeen_ = false;
};

}  // namespace zo::engine
