# Deps.cmake - the libraries of the browser build, built from Debian's source
# packages that web/fetch-deps.sh unpacks into a cache outside the repository.
set(ZO_WEB_DEPS "$ENV{HOME}/.cache/zo-game/web-deps" CACHE PATH "Where web/fetch-deps.sh keeps its sources")
if(DEFINED ENV{ZO_WEB_DEPS})
  set(ZO_WEB_DEPS "$ENV{ZO_WEB_DEPS}" CACHE PATH "" FORCE)
endif()
# One build at a time fills the cache; the others wait for it, then use it.
file(MAKE_DIRECTORY "${ZO_WEB_DEPS}")
file(LOCK "${ZO_WEB_DEPS}/.lock" GUARD FILE TIMEOUT 3600 RESULT_VARIABLE ZO_WEB_LOCKED)
if(NOT ZO_WEB_LOCKED EQUAL 0)
  message(FATAL_ERROR "web: ${ZO_WEB_DEPS} stayed locked by another build for an hour (${ZO_WEB_LOCKED})")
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
file(GLOB ZO_WEB_SQLITE_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/sqlite3-*")
file(GLOB ZO_WEB_SDL_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/libsdl2-*")
file(GLOB ZO_WEB_IMGUI_DIR LIST_DIRECTORIES true "${ZO_WEB_DEPS}/src/imgui-*")

# Bullet, SQLite, SDL2 and Dear ImGui are compiled once into the cache
# (web/deps/CMakeLists.txt), in a folder named by everything their objects
# depend on: the recipe, the compiler and its version, the build type and
# the source versions.
file(READ "${CMAKE_SOURCE_DIR}/web/deps/CMakeLists.txt" ZO_WEB_RECIPE)
if(NOT ZO_WEB_EMCC_VERSION)
  execute_process(COMMAND "${CMAKE_C_COMPILER}" --version OUTPUT_VARIABLE ZO_WEB_EMCC_VERSION
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n.*" "" ZO_WEB_EMCC_VERSION "${ZO_WEB_EMCC_VERSION}")
  set(ZO_WEB_EMCC_VERSION "${ZO_WEB_EMCC_VERSION}" CACHE INTERNAL "")
endif()
string(SHA256 ZO_WEB_LIBS_KEY "${ZO_WEB_RECIPE}|${CMAKE_C_COMPILER}|${ZO_WEB_EMCC_VERSION}|${CMAKE_BUILD_TYPE}|${ZO_WEB_BULLET_DIR}|${ZO_WEB_SQLITE_DIR}|${ZO_WEB_SDL_DIR}|${ZO_WEB_IMGUI_DIR}")
string(SUBSTRING "${ZO_WEB_LIBS_KEY}" 0 16 ZO_WEB_LIBS_KEY)
set(ZO_WEB_LIBS "${ZO_WEB_DEPS}/libs-${ZO_WEB_LIBS_KEY}")
if(NOT EXISTS "${ZO_WEB_LIBS}/built")
  cmake_host_system_information(RESULT ZO_WEB_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
  if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(ZO_WEB_JOBS "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
  endif()
  message(NOTICE "web: building Bullet, SQLite, SDL2 and Dear ImGui from Debian's sources into ${ZO_WEB_LIBS} (once; ${ZO_WEB_JOBS} jobs)")
  file(REMOVE_RECURSE "${ZO_WEB_LIBS}")
  set(ZO_WEB_LIBS_BUILD "${ZO_WEB_LIBS}.build")
  file(REMOVE_RECURSE "${ZO_WEB_LIBS_BUILD}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_SOURCE_DIR}/web/deps" -B "${ZO_WEB_LIBS_BUILD}"
      "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
      "-DZO_WEB_DEPS=${ZO_WEB_DEPS}" "-DCMAKE_INSTALL_PREFIX=${ZO_WEB_LIBS}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${ZO_WEB_LIBS_BUILD}" -j "${ZO_WEB_JOBS}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${ZO_WEB_LIBS_BUILD}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${ZO_WEB_LIBS_BUILD}")
  file(TOUCH "${ZO_WEB_LIBS}/built")
endif()
file(LOCK "${ZO_WEB_DEPS}/.lock" RELEASE)

function(zo_web_library name alias)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${ZO_WEB_LIBS}/lib/lib${name}.a")
  add_library(${alias} ALIAS ${name})
endfunction()
zo_web_library(zo_web_bullet PkgConfig::BULLET)
target_include_directories(zo_web_bullet SYSTEM INTERFACE "${ZO_WEB_BULLET_DIR}/src")
zo_web_library(zo_web_sqlite SQLite::SQLite3)
target_include_directories(zo_web_sqlite SYSTEM INTERFACE "${ZO_WEB_SQLITE_DIR}/bld")
zo_web_library(zo_web_sdl2 PkgConfig::SDL2)
target_include_directories(zo_web_sdl2 SYSTEM INTERFACE "${ZO_WEB_SDL_DIR}/include")
zo_web_library(zo_web_imgui PkgConfig::IMGUI)
target_include_directories(zo_web_imgui SYSTEM INTERFACE "${ZO_WEB_IMGUI_DIR}" "${ZO_WEB_IMGUI_DIR}/misc/cpp"
  "${ZO_WEB_DEPS}/include/stb")
target_compile_definitions(zo_web_imgui INTERFACE IMGUI_IMPL_OPENGL_ES3)

# The game throws and catches (options, scene files): keep C++ exceptions,
# as WebAssembly's own. Emscripten's emulated ones send every call that may
# throw through a JavaScript trampoline and back, which slowed the page's
# start-up; node and the browsers the page runs in have these.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1)

# zo-game.js is the headless game under node: it reads the real file system
# (assets, --data-dir, --input, --summary) and exits with main's code.
# Synchronous start: node 18+ has a fetch() that cannot read local paths.
set(ZO_WEB_NODE_LINK -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)

# The stb functions (natively Debian's libstb).
add_library(zo_web_stb STATIC "${CMAKE_SOURCE_DIR}/web/stb.c")
target_include_directories(zo_web_stb SYSTEM PUBLIC "${ZO_WEB_DEPS}/include/stb")
target_compile_options(zo_web_stb PRIVATE -w)
target_link_libraries(zo_web_imgui INTERFACE zo_web_sdl2 zo_web_stb)

# The page: WebGL 2 through SDL's EGL; GL functions straight from <GLES3/gl3.h>.
set(ZO_WEB_PAGE_LINK -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sUSE_SDL=0
  # The game draws with WebGL 2 alone: enabling every extension the browser
  # offers, one call each, only slows the context's start.
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  # The page makes the WebGL context while the files download (index.html).
  -sGL_PREINITIALIZED_CONTEXT=1
  -sEXIT_RUNTIME=0 -sMINIFY_HTML=0  # this emcc fails calling htmlmin
  # The browser compiles each function, whole, when it first runs. Binaryen
  # inlines every function called from one place, however big: the first
  # frame's Window::draw held the inspector, the renderer and the UI's
  # drawing, 57 KB, and Loop::frame 37. Bigger ones stay functions of their
  # own, compiled only when called.
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=200
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/audio-deps.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/canvas-size.js")
# The fonts the desktop asks fontconfig for travel with the page's files.
set(ZO_WEB_FONTS_DIR "${CMAKE_BINARY_DIR}/web-fonts")
