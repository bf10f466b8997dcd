// scene-plans.cpp - zo-scene-plans ASSETS OUT: checks every scene and
// template file of ASSETS and writes their plans to OUT, once, at build
// time, so a start builds its scenes without parsing and checking the JSON
// (the page puts OUT beside its assets as scene-plans.bin). The game uses a
// plan only while its JSON file is the one it was made from.
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zo-scene-plans ASSETS OUT\n");
        return 2;
    }
    zo::engine::RuntimeOptions o;
    o.assets = argv[1];
    zo::engine::Runtime runtime(o);
    std::string error;
    if (!runtime.loader().writePlans(argv[2], &error)) {
        std::fprintf(stderr, "zo-scene-plans: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
