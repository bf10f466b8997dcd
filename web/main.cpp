// main.cpp - the page: the game in the canvas, one frame of the loop per
// animation frame of the browser.
//
// Settings live in the browser's localStorage (a page's files vanish on
// reload). With --headless the page plays a whole game at once and prints
// its summary to the console, from a fresh store, as the native game does.
#include "app/Headless.h"
#include "app/Options.h"
#include "app/Windowed.h"
#include "engine/RecordSettings.h"
#include "platform/Ui.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

// From web/audio-deps.js: a call keeps what SDL's Web Audio backend needs.
extern "C" void zo_web_audio_deps();

namespace {

constexpr const char* kRecord = "zo-game.settings";  // the localStorage key of the settings

// The text of localStorage[name], malloc'ed; null when absent or when storage is off.
EM_JS(char*, zo_storage_read, (const char* name), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(name));
        if (v === null) return 0;
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) {
        return 0;
    }
});

// 1 when stored; 0 with the browser's reason (a full quota, storage disabled).
EM_JS(int, zo_storage_write, (const char* name, const char* text, char* why, int whyLen), {
    try {
        window.localStorage.setItem(UTF8ToString(name), UTF8ToString(text));
        return 1;
    } catch (e) {
        stringToUTF8(String((e && e.name) || e), why, whyLen);
        return 0;
    }
});

class LocalStorage final : public zo::engine::RecordMedium {
public:
    std::optional<std::string> read(const std::string& name) override {
        char* text = zo_storage_read(name.c_str());
        if (!text) return std::nullopt;
        std::string out(text);
        std::free(text);
        return out;
    }
    bool write(const std::string& name, const std::string& text, std::string* why) override {
        char reason[128] = "";
        if (zo_storage_write(name.c_str(), text.c_str(), reason, sizeof reason)) return true;
        if (why) *why = reason;
        return false;
    }
};

// A headless game ended with this exit code (the page stays open).
EM_JS(void, zo_headless_done, (int code), { Module.headlessExit = code; });

zo::app::WindowedGame* g_app = nullptr;
zo::engine::RecordSettings* g_store = nullptr;  // the game's store, while it lives
bool g_firstFrame = true;

// The tab is going away or out of sight: a phone may not bring it back.
EM_BOOL onHidden(int, const void*, void*) {
    if (g_app) g_app->session().close();
    return EM_FALSE;
}

// Where the page records its game, for the "Save replay" control.
constexpr const char* kReplayFile = "/game.replay";
std::uint64_t g_runsEnded = 0;

void step(void*) {
    if (g_app->frame()) {
        // After a game over the player may save the game's replay.
        if (g_app->session().stats().runsEnded != g_runsEnded) {
            g_runsEnded = g_app->session().stats().runsEnded;
            EM_ASM({ if (Module.showSaveReplay) Module.showSaveReplay(); });
        }
        if (g_firstFrame) {
            g_firstFrame = false;
            EM_ASM({
                Module.firstFrameMs = performance.now();
                console.log('zo-game: first frame at ' + Module.firstFrameMs.toFixed(0) + ' ms');
            });
        }
        return;
    }
    g_app->close();
    emscripten_cancel_main_loop();
    delete g_app;
    g_app = nullptr;
    g_store = nullptr;
}

// The sound's mixer; null until the page has made its sounds.
const zo::desktop::Mixer* mixer() {
    return g_app && g_app->window().audio() ? g_app->window().audio()->mixer() : nullptr;
}

}  // namespace

// For tests and the console: what the page's UI shows, by object path.
extern "C" {

// Another tab of this site wrote the settings record: take its values now,
// so this tab neither shows nor saves stale ones.
EMSCRIPTEN_KEEPALIVE void zo_settings_changed() {
    if (g_store) g_store->reload();
}

// The text of the UI text at path, or "" when there is none.
EMSCRIPTEN_KEEPALIVE const char* zo_ui_text(const char* path) {
    static std::string text;
    text.clear();
    if (!g_app) return "";
    if (zo::SceneObject* o = g_app->runtime().findPath(path))
        if (auto* t = o->getComponent<zo::UiText>()) text = t->text;
    return text.c_str();
}

// The centre of the element at path in canvas CSS pixels, written to xy;
// 0 when it is not on screen.
EMSCRIPTEN_KEEPALIVE int zo_ui_centre(const char* path, float* xy) {
    if (!g_app) return 0;
    zo::SceneObject* o = g_app->runtime().findPath(path);
    const zo::desktop::Window& w = g_app->window();
    const int i = o ? w.layout().find(o) : -1;
    if (i < 0) return 0;
    const glm::vec2 p = w.toWindow(w.layout().elements()[static_cast<std::size_t>(i)].box.centre());
    xy[0] = p.x;
    xy[1] = p.y;
    return 1;
}

// Stereo frames the sound has mixed so far, and those of them that were not silent.
EMSCRIPTEN_KEEPALIVE double zo_audio_frames() {
    return mixer() ? static_cast<double>(mixer()->counts().frames.load()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE double zo_audio_loud_frames() {
    return mixer() ? static_cast<double>(mixer()->counts().loudFrames.load()) : 0.0;
}

// The world position of the object at path, written to xyz; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int zo_position(const char* path, float* xyz) {
    zo::SceneObject* o = g_app ? g_app->runtime().findPath(path) : nullptr;
    if (!o) return 0;
    const glm::vec3 p = o->position();
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
    return 1;
}

}  // extern "C"

int main(int argc, char** argv) {
    zo::app::Options o;
    // Packed with the page by --preload-file (a replay's scene is looked for there).
    o.assets = "/assets";
    if (auto code = zo::app::parseOptions(argc, argv, &o, std::cout, std::cerr)) {
        zo_headless_done(*code);  // a page test waits for the refusal too
        return *code;
    }
    if (o.assets.empty()) o.assets = "/assets";
    if (o.headless) {
        // A headless game runs inside one call and holds the tab until it
        // ends: ten minutes of play take a few seconds, more is refused.
        constexpr std::uint64_t kMaxPageFrames = 36000;
        if (o.frames && *o.frames > kMaxPageFrames) {
            std::cerr << "zo-game: --frames: at most " << kMaxPageFrames
                      << " in the page (ten minutes of play); play longer runs with the native game\n";
            zo_headless_done(2);
            return 2;
        }
        const int code = zo::app::runHeadless(o, argv[0], std::cout, std::cerr);
        std::cout << std::flush;
        zo_headless_done(code);
        return code;
    }
    // The page records its game in its own memory; "Save replay" downloads it.
    if (o.input.empty()) o.record = kReplayFile;
    zo::desktop::WindowConfig config;
    const zo::app::StoreOpener openStore = [](zo::Log* log) {
        auto store = std::make_unique<zo::engine::RecordSettings>(std::make_unique<LocalStorage>(), kRecord, log);
        g_store = store.get();
        return store;
    };
    zo_web_audio_deps();
    // The sound and music switches, beside the game's settings.
    config.openPrefs = [] { return std::unique_ptr<zo::engine::RecordMedium>(std::make_unique<LocalStorage>()); };
    config.prefsName = "zo-game.preferences";
    std::string error;
    std::unique_ptr<zo::app::WindowedGame> app = zo::app::WindowedGame::open(o, argv[0], config, &error, openStore);
    if (!app) {
        std::cerr << "zo-game: " << error << "\n";
        return 1;
    }
    g_app = app.release();
    g_app->session().warnTo(&std::cerr);
    // The storage event comes only from other tabs; a null key is a clear().
    EM_ASM(
        {
            var name = UTF8ToString($0);
            window.addEventListener('storage', function(e) {
                if (e.storageArea === window.localStorage && (e.key === null || e.key === name)) Module['_zo_settings_changed']();
            });
        },
        kRecord);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, [](int, const EmscriptenVisibilityChangeEvent* e, void*) {
        if (e->hidden) onHidden(0, nullptr, nullptr);
        // A hidden page is silent.
        if (g_app && g_app->window().audio()) g_app->window().audio()->setHidden(e->hidden);
        return EM_FALSE;
    });
    emscripten_set_beforeunload_callback(nullptr, [](int, const void*, void*) -> const char* {
        onHidden(0, nullptr, nullptr);
        return nullptr;
    });
    // 0: the browser's own frame rate (requestAnimationFrame); never returns.
    emscripten_set_main_loop_arg(step, nullptr, 0, 1);
    return 0;
}
