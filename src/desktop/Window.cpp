// Window.cpp - window, context, events, drawing and pacing.
#include "desktop/Window.h"

#include "desktop/UiFonts.h"
#include "engine/Runtime.h"

#include "platform/Time.h"
#include "platform/Visuals.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace zo::desktop {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr auto kPeriod = std::chrono::nanoseconds(16'666'667);

// The window's size: the portrait reference, shrunk to fit a smaller display.
void windowSizeFor(int display, int* w, int* h) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    const float fit = std::min({1.0f, 0.95f * static_cast<float>(usable.w) / static_cast<float>(*w),
                                0.92f * static_cast<float>(usable.h) / static_cast<float>(*h)});
    *w = static_cast<int>(static_cast<float>(*w) * fit);
    *h = static_cast<int>(static_cast<float>(*h) * fit);
}

// Runs work on a thread of its own, or at once where there are no threads
// (the page).
std::thread inParallel(std::function<void()> work) {
#ifdef __EMSCRIPTEN__
    work();
    return {};
#else
    return std::thread(std::move(work));
#endif
}

// Joins a thread when leaving the scope, early returns included.
struct Joined {
    std::thread& thread;
    ~Joined() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

std::unique_ptr<Window> Window::open(const WindowConfig& config, const GameOpener& openGame, std::string* error) {
    std::unique_ptr<Window> w(new Window());
    if (!w->init(config, openGame, error)) return nullptr;
    return w;
}

bool Window::init(const WindowConfig& config, const GameOpener& openGame, std::string* error) {
    config_ = config;

    // We make touches from the mouse ourselves, on phones only.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    sdlUp_ = true;
    // The game opens on this thread, the one that plays it: the game's
    // one-per-game state (the rewarded controllers, the interstitial count)
    // is per thread, and a game opened elsewhere would find none of it on
    // its next scene. Not before SDL_Init, which switches the locale for a
    // moment. The fonts and sounds need no GL: they are made while the
    // window and the driver start.
    std::string gameError;
    std::optional<WindowGame> game = openGame(&gameError);
    if (!game || !game->log) {
        *error = gameError;
        return false;
    }
    uiFonts_ = std::make_unique<ImFontAtlas>();
    fontLoader_ = inParallel([this] { loadFonts(); });
    // A recording's sounds are synthesized meanwhile too; a device's once it
    // opens (Audio).
    std::unique_ptr<SoundBank> sounds;
    std::thread soundMaker;
#ifndef __EMSCRIPTEN__
    if (!config.recordAudio.empty()) soundMaker = std::thread([&sounds] { sounds = std::make_unique<SoundBank>(); });
#endif
    const Joined soundJoined{soundMaker};

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
#ifdef __EMSCRIPTEN__
    // WebGL 2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
#endif
    int w = config.width, h = config.height;
    if (!config.offscreen) windowSizeFor(0, &w, &h);
    // Shown once the game is open: a scene that fails to load shows no window.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow("zo-game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        *error = std::string("cannot get an OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, gl_);
#ifndef __EMSCRIPTEN__
    if (epoxy_gl_version() < 33) {
        *error = "OpenGL 3.3 is needed; this driver gives " + std::to_string(epoxy_gl_version() / 10) + "." +
                 std::to_string(epoxy_gl_version() % 10);
        return false;
    }
#endif
    // Asked before anything is queued: each answer waits for the driver (in
    // a browser, for the GPU process).
    const std::string driver = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", OpenGL " +
                               reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The driver compiles the shaders while the window goes on starting.
    renderer_ = std::make_unique<Renderer>();
    renderer_->startPrograms();
    log_ = game->log;
    engine::LogState& log = *log_;
    if (!config.offscreen) SDL_ShowWindow(window_);

    if (config.offscreen) {
        SDL_GL_SetSwapInterval(0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, config.width, config.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, config.width, config.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            *error = "cannot make the off-screen framebuffer";
            return false;
        }
    } else {
        // vsync paces us only on a 60 Hz display; anything else gets our limiter.
        vsync_ = SDL_GL_SetSwapInterval(1) == 0;
        SDL_DisplayMode mode;
        if (vsync_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate != 0 &&
            (mode.refresh_rate < 58 || mode.refresh_rate > 62)) {
            SDL_GL_SetSwapInterval(0);
            vsync_ = false;
        }
    }

    finishFonts();
    for (const std::string& trouble : fontTrouble_) log.error(trouble);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext(uiFonts_.get());
    imguiUp_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the inspector's layout is not worth a file in the working folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    // The renderer draws Dear ImGui's lists with its own program.
    io.BackendRendererName = "zo-game";
#ifndef __EMSCRIPTEN__
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // WebGL 2 has no base vertex
#endif
    // The atlas goes to its texture now, so its pixels are gone before the
    // renderer and the first frame make the start-up's peak of memory.
    UiDraw::uploadFonts(*uiFonts_);

    if (!renderer_->init(labelFont_, error)) return false;
    labelFont_.releaseAtlas();  // in its texture now

    // Sound: the front end's own, heard from the game (see listen() below).
    AudioConfig audio;
    audio.mute = config.mute;
    audio.device = !config.offscreen;  // nobody listens to an off-screen run
    audio.record = config.recordAudio;
    audio.prefs = config.openPrefs ? config.openPrefs() : folderMedium(config.prefsFolder);
    audio.prefsName = config.prefsName;
    if (soundMaker.joinable()) soundMaker.join();
    audio_ = std::make_unique<Audio>(std::move(audio), &log, std::move(sounds));
    if (!config.recordAudio.empty() && !audio_->recording()) {
        *error = "cannot write the sound recording " + config.recordAudio;
        return false;
    }

    input_.setMouseIsTouch(game->mouseIsTouch);
    log.debug("desktop: " + driver + (vsync_ ? ", vsync" : ", own frame limiter"));
    last_ = Clock::now();
    return true;
}

// Labels in the world and the UI share the game's face. Runs on its own
// thread: nothing here may touch SDL, GL or Dear ImGui's context.
void Window::loadFonts() {
    const std::vector<std::string> files = findFontFiles({"DejaVu Sans:bold", "DejaVu Sans"});
    const std::string& bold = files[0];
    const std::string& regular = files[1];
    std::string why;
    if (bold.empty() || !labelFont_.load(bold, &why))
        fontTrouble_.push_back("no font for labels: " + (bold.empty() ? std::string("fontconfig found none") : why));
    if (!labelFont_.atlasNote().empty()) fontTrouble_.push_back(labelFont_.atlasNote());
    const std::vector<unsigned char>* ui = labelFont_.loaded() ? &labelFont_.face() : nullptr;
    // The inspector's face; the page has only the one.
    std::vector<unsigned char> regularFace;
    const std::vector<unsigned char>* inspector = nullptr;
    if (regular == bold && ui)
        inspector = ui;
    else if (!regular.empty() && readWholeFile(regular, regularFace))
        inspector = &regularFace;
    const std::vector<UiFontSource> sources = uiFontSources(inspector, ui);
    // The build's copy of the atlas when it was made from these faces;
    // rasterised here otherwise.
    const std::string baked = bakedUiAtlasFile();
    bool read = false;
    if (!baked.empty() && !sources.empty()) {
        read = readUiAtlas(*uiFonts_, sources, baked, &why);
        if (!read) fontTrouble_.push_back(baked + ": " + why + "; rasterising the UI's fonts");
    }
    if (!read && !buildUiAtlas(*uiFonts_, sources)) fontTrouble_.push_back("cannot rasterise the UI's fonts");
    if (!uiDraw_.useFonts(*uiFonts_, inspector ? 1 : 0))
        fontTrouble_.push_back("no font for the UI; using Dear ImGui's own");
    labelFont_.releaseFace();
}

void Window::finishFonts() {
    if (fontLoader_.joinable()) fontLoader_.join();
}

Window::~Window() {
    finishFonts();
    audio_.reset();  // its device before SDL goes
    if (gl_) SDL_GL_MakeCurrent(window_, gl_);
    renderer_.reset();
    if (imguiUp_) {
        UiDraw::releaseFonts(*uiFonts_);
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        const GLuint rbs[] = {colour_, depth_};
        glDeleteRenderbuffers(2, rbs);
    }
    input_.closeControllers();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlUp_) SDL_Quit();
}

glm::vec2 Window::windowSize() const {
    if (config_.offscreen) return screen_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

glm::vec2 Window::toWindow(glm::vec2 p) const {
    const glm::vec2 win = windowSize();
    const float sx = screen_.x > 0 ? win.x / screen_.x : 1.0f, sy = screen_.y > 0 ? win.y / screen_.y : 1.0f;
    return {p.x * sx, (screen_.y - p.y) * sy};
}

std::uint32_t Window::windowId() const { return SDL_GetWindowID(window_); }

WindowFrame Window::beginFrame() {
    frameStart_ = Clock::now();
    if (config_.fixedStep > 0.0f) dt_ = config_.fixedStep;
    else dt_ = frames_ == 0 ? kFrame : std::clamp(std::chrono::duration<float>(frameStart_ - last_).count(), 0.0f, Time::kMaxFrameTime);
    figures_.frameMs += (std::chrono::duration<float, std::milli>(frameStart_ - last_).count() - figures_.frameMs) * 0.1f;
    last_ = frameStart_;

    int w = config_.width, h = config_.height;
    if (!config_.offscreen) SDL_GL_GetDrawableSize(window_, &w, &h);
    screen_ = {static_cast<float>(w), static_cast<float>(h)};
    return {dt_, w, h};
}

bool Window::readInput(engine::InputState& in, const KeyFilter& taken) {
    const ImGuiIO& io = ImGui::GetIO();
    InputTarget t{in, screen_, windowSize()};
    const bool pointerFree = !(inspector_.isOpen() && io.WantCaptureMouse);
    const bool keysFree = !(inspector_.isOpen() && io.WantCaptureKeyboard);
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            const std::string name = keyName(e.key.keysym.sym);
            const auto held = std::find(takenHeld_.begin(), takenHeld_.end(), name);
            if (e.type == SDL_KEYUP && held != takenHeld_.end()) {
                takenHeld_.erase(held);
                continue;
            }
            if (e.type == SDL_KEYDOWN && keysFree && taken && (held != takenHeld_.end() || (!e.key.repeat && taken(name)))) {
                if (held == takenHeld_.end()) takenHeld_.push_back(name);
                continue;
            }
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == windowId()) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_.releaseAll(t);
            if (audio_ && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) audio_->setFocused(false);
            if (audio_ && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) audio_->setFocused(true);
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) inspector_.toggle();
        input_.handle(e, t, pointerFree, keysFree);
    }
    return open;
}

void Window::listen(const engine::Runtime& rt, const Heard& heard) {
    if (audio_) audio_->afterFrame(rt, heard);  // sound hook: what the game did this frame
}

void Window::draw(const engine::Runtime& rt) {
    const int w = static_cast<int>(screen_.x), h = static_cast<int>(screen_.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    renderer_->draw(rt, w, h);
    figures_.render = renderer_->stats();
    drawLayout_.build(rt.objects(), screen_);

    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 win = windowSize();
    const float ps = win.x > 0 ? screen_.x / win.x : 1.0f;  // pixels per ImGui unit
    io.DisplaySize = ImVec2(screen_.x / ps, screen_.y / ps);
    io.DisplayFramebufferScale = ImVec2(ps, ps);
    io.DeltaTime = std::max(dt_, 1e-4f);
    ImGui::NewFrame();
    uiDraw_.draw(drawLayout_, *ImGui::GetBackgroundDrawList(), ps);
    uiDraw_.drawAd(rt.simulatedAds().overlay(), *ImGui::GetForegroundDrawList(), io.DisplaySize.x,
                   io.DisplaySize.y, ps);
    inspector_.draw(rt, *log_, figures_);
    if (!banner_.empty()) {
        ImDrawList& dl = *ImGui::GetForegroundDrawList();
        const ImVec2 size = ImGui::CalcTextSize(banner_.c_str());
        dl.AddRectFilled(ImVec2(6, 6), ImVec2(18 + size.x, 18 + size.y), IM_COL32(0, 0, 0, 160), 4.0f);
        dl.AddText(ImVec2(12, 12), IM_COL32(255, 255, 255, 255), banner_.c_str());
    }
    ImGui::Render();
    renderer_->drawUi(*ImGui::GetDrawData());
    if (!config_.offscreen) SDL_GL_SwapWindow(window_);
    ++frames_;

    figures_.workMs += (std::chrono::duration<float, std::milli>(Clock::now() - frameStart_).count() - figures_.workMs) * 0.1f;
    figures_.controllers = input_.controllers();
    figures_.vsync = vsync_;
}

void Window::pace() {
    if (config_.fixedStep > 0.0f) return;  // fixed frames run flat out
    const auto now = Clock::now();
    // A minimised window may swap without waiting: the limiter keeps it from spinning.
    if (vsync_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
        // A driver can accept vsync and not wait; if frames come too fast, pace them ourselves.
        if (frames_ > 1 && frames_ <= 61 && now - lastPace_ < std::chrono::milliseconds(12)) ++fastFrames_;
        lastPace_ = now;
        if (frames_ == 61 && fastFrames_ > 40) vsync_ = false;
        return;
    }
    if (next_ == Clock::time_point{} || now > next_ + kPeriod) next_ = now;  // behind: start afresh, no catching up
    next_ += kPeriod;
    std::this_thread::sleep_until(next_);
}

void Window::close() {
    if (closed_) return;
    closed_ = true;
    if (audio_) audio_->close();
}

bool Window::screenshotPng(std::string* png, std::string* error) {
    if (!fbo_ || frames_ == 0) {
        *error = "no off-screen frame to save";
        return false;
    }
    const int w = config_.width, h = config_.height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows start at the bottom; a PNG's at the top. The picture is opaque.
    std::vector<unsigned char> flipped(pixels.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(pixels.data() + (h - 1 - y) * row, row, flipped.data() + y * row);
    for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    // Encoded in memory, then written with every error checked (stb's own
    // file writer does not look at fwrite's result).
    png->clear();
    auto append = [](void* to, void* data, int size) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, png, w, h, 4, flipped.data(), static_cast<int>(row)) == 0) {
        *error = "cannot encode the picture of the last frame";
        return false;
    }
    return true;
}

}  // namespace zo::desktop
