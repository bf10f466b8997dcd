# Deps.cmake - the libraries of the browser build, built from Debian's source
# packages that web/fetch-deps.sh unpacks into a cache outside the repository.
set(ZO_WEB_DEPS "$ENV{HOME}/.cache/zo-game/web-deps" CACHE PATH "Where web/fetch-deps.sh keeps its sources")
if(DEFINED ENV{ZO_WEB_DEPS})
  set(ZO_WEB_DEPS "$ENV{ZO_WEB_DEPS}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${ZO_WEB_DEPS}/include/glm")
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/web/fetch-deps.sh"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

# Small stand-ins for what this emscripten's C++ library lacks.
include_directories(SYSTEM "${CMAKE_SOURCE_DIR}/web/include")

foreach(t glm::glm nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${t} INTERFACE IMPORTED)
  target_include_directories(${t} SYSTEM INTERFACE "${ZO_WEB_DEPS}/include")
endforeach()

file(GLOB ZO_WEB_BULLET_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/bullet-*")
file(GLOB_RECURSE ZO_WEB_BULLET_SRC
  "${ZO_WEB_BULLET_DIR}/src/LinearMath/*.cpp"
  "${ZO_WEB_BULLET_DIR}/src/BulletCollision/*.cpp"
  "${ZO_WEB_BULLET_DIR}/src/BulletDynamics/*.cpp")
# The unity files include the others again.
list(FILTER ZO_WEB_BULLET_SRC EXCLUDE REGEX ".*/(btLinearMathAll|btBulletCollisionAll|btBulletDynamicsAll)\\.cpp$")
list(FILTER ZO_WEB_BULLET_SRC EXCLUDE REGEX ".*/TaskScheduler/.*")
add_library(zo_web_bullet STATIC ${ZO_WEB_BULLET_SRC})
target_include_directories(zo_web_bullet SYSTEM PUBLIC "${ZO_WEB_BULLET_DIR}/src")
target_compile_options(zo_web_bullet PRIVATE -w)
add_library(PkgConfig::BULLET ALIAS zo_web_bullet)

file(GLOB ZO_WEB_SQLITE_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/sqlite3-*")
add_library(zo_web_sqlite STATIC "${ZO_WEB_SQLITE_DIR}/bld/sqlite3.c")
target_include_directories(zo_web_sqlite SYSTEM PUBLIC "${ZO_WEB_SQLITE_DIR}/bld")
target_compile_definitions(zo_web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(zo_web_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS zo_web_sqlite)

# The game throws and catches (options, scene files): keep C++ exceptions.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# zo-game.js is the headless game under node: it reads the real file system
# (assets, --data-dir, --input, --summary) and exits with main's code.
# Synchronous start: node 18+ has a fetch() that cannot read local paths.
set(ZO_WEB_NODE_LINK -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)

# SDL2's browser backend, compiled from its file list: SDL's own configure
# links every check with emcc and takes minutes. SDL_config.h picks
# SDL_config_emscripten.h (no threads, no haptics, no HIDAPI).
file(GLOB ZO_WEB_SDL_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/libsdl2-*")
set(ZO_WEB_SDL_GLOBS)
foreach(d . atomic audio cpuinfo dynapi events file libm locale misc power render render/software
          render/opengles2 sensor stdlib thread timer video video/yuv2rgb joystick joystick/virtual haptic
          haptic/dummy sensor/dummy audio/disk audio/dummy audio/emscripten joystick/emscripten
          video/emscripten filesystem/emscripten locale/emscripten misc/emscripten power/emscripten
          timer/unix loadso/dlopen thread/generic)
  list(APPEND ZO_WEB_SDL_GLOBS "${ZO_WEB_SDL_DIR}/src/${d}/*.c")
endforeach()
file(GLOB ZO_WEB_SDL_SRC ${ZO_WEB_SDL_GLOBS})
add_library(zo_web_sdl2 STATIC ${ZO_WEB_SDL_SRC})
target_include_directories(zo_web_sdl2 SYSTEM PUBLIC "${ZO_WEB_SDL_DIR}/include")
target_include_directories(zo_web_sdl2 PRIVATE "${ZO_WEB_SDL_DIR}/src")
target_compile_options(zo_web_sdl2 PRIVATE -w)
add_library(PkgConfig::SDL2 ALIAS zo_web_sdl2)

# Dear ImGui with its SDL2 and OpenGL ES 3 (WebGL 2) backends.
file(GLOB ZO_WEB_IMGUI_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/imgui-*")
add_library(zo_web_imgui STATIC
  "${ZO_WEB_IMGUI_DIR}/imgui.cpp" "${ZO_WEB_IMGUI_DIR}/imgui_draw.cpp" "${ZO_WEB_IMGUI_DIR}/imgui_tables.cpp"
  "${ZO_WEB_IMGUI_DIR}/imgui_widgets.cpp" "${ZO_WEB_IMGUI_DIR}/imgui_demo.cpp"
  "${ZO_WEB_IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp"
  "${ZO_WEB_IMGUI_DIR}/backends/imgui_impl_sdl.cpp" "${ZO_WEB_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp")
target_include_directories(zo_web_imgui SYSTEM PUBLIC "${ZO_WEB_IMGUI_DIR}" "${ZO_WEB_IMGUI_DIR}/misc/cpp"
  "${ZO_WEB_DEPS}/include/stb")
target_compile_definitions(zo_web_imgui PUBLIC IMGUI_IMPL_OPENGL_ES3)
target_compile_options(zo_web_imgui PRIVATE -w)
# The stb functions (natively Debian's libstb).
add_library(zo_web_stb STATIC "${CMAKE_SOURCE_DIR}/web/stb.c")
target_include_directories(zo_web_stb SYSTEM PUBLIC "${ZO_WEB_DEPS}/include/stb")
target_compile_options(zo_web_stb PRIVATE -w)
target_link_libraries(zo_web_imgui PUBLIC zo_web_sdl2 zo_web_stb)
add_library(PkgConfig::IMGUI ALIAS zo_web_imgui)

# The page: WebGL 2 through SDL's EGL; GL functions straight from <GLES3/gl3.h>.
set(ZO_WEB_PAGE_LINK -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sUSE_SDL=0
  -sEXIT_RUNTIME=0 -sMINIFY_HTML=0  # this emcc fails calling htmlmin
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/audio-deps.js")
# The fonts the desktop asks fontconfig for travel with the page's files.
set(ZO_WEB_FONTS_DIR "${CMAKE_BINARY_DIR}/web-fonts")
