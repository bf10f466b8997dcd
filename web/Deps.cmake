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
