// Play again (the reload of the main scene) beside reading its file with
// nlohmann-json, and the stored settings: one durable save beside the same
// SQLite commit written by hand, one read beside a bare hash-map look-up.
#include "Scratch.h"
#include "app/Session.h"
#include "engine/SqliteSettings.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<zo::app::Session> openGame(bool autopilot) {
    zo::app::Options o;
    o.headless = true;
    o.assets = ZO_ASSETS;
    o.seed = 11;
    o.autopilot = autopilot;
    o.offline = true;
    o.dataDir = zo::bench::scratchDir("zo-bench-game-data").string();
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    if (!s) std::fprintf(stderr, "bench: %s\n", error.c_str());
    return s;
}

// What the play-again button asks for: the scene again, replaced at the end
// of the frame; the new scene's start() calls run in the frame after, which
// is timed too (with the ordinary work of the two frames, a few µs).
void BM_PlayAgain_Main(benchmark::State& state) {
    auto s = openGame(false);
    zo::engine::Runtime& rt = s->runtime();
    for (int i = 0; i < 120; ++i) rt.frame(kFrame);
    for (auto _ : state) {
        rt.load("Main");
        rt.frame(kFrame);
        rt.frame(kFrame);
    }
    state.counters["objects"] = static_cast<double>(rt.liveObjectCount());
}
BENCHMARK(BM_PlayAgain_Main)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading and parsing the scene file, which the loader does once and caches.
void BM_ParseSceneFile_Main(benchmark::State& state) {
    std::ifstream f(fs::path(ZO_ASSETS) / "scenes" / "Main.json", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    const std::string s = text.str();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(s));
    state.counters["bytes"] = static_cast<double>(s.size());
}
BENCHMARK(BM_ParseSceneFile_Main)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One changed value made durable (the store syncs the journal and the file).
void BM_SettingsSave(benchmark::State& state) {
    const fs::path dir = zo::bench::scratchDir("zo-bench-settings");
    zo::engine::SqliteSettings store(dir / "settings.db", nullptr);
    for (int i = 0; i < 8; ++i) store.setInt("key" + std::to_string(i), i);
    store.save();
    std::int32_t n = 0;
    for (auto _ : state) {
        store.setInt("High", ++n);
        if (!store.save()) return state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same commit written straight to SQLite: the floor a durable save stands on.
void BM_SqliteBareCommit(benchmark::State& state) {
    const fs::path dir = zo::bench::scratchDir("zo-bench-sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "bare.db").c_str(), &db) != SQLITE_OK) return state.SkipWithError("open failed");
    sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;"
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES('High', ?1)", -1, &put, nullptr);
    std::int32_t n = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(put, 1, ++n);
        sqlite3_step(put);
        sqlite3_reset(put);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteBareCommit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Opening the store as the game does at start-up: the file's full integrity
// check, its shape and its rows (30 keys, a store a little larger than the game's).
void BM_SettingsOpen(benchmark::State& state) {
    const fs::path dir = zo::bench::scratchDir("zo-bench-settings-open");
    {
        zo::engine::SqliteSettings store(dir / "settings.db", nullptr);
        for (int i = 0; i < 30; ++i) store.setInt("key" + std::to_string(i), i);
        if (!store.save()) return state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        zo::engine::SqliteSettings store(dir / "settings.db", nullptr);
        benchmark::DoNotOptimize(store.getInt("key7", 0));
    }
}
BENCHMARK(BM_SettingsOpen)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The two checks SQLite offers, on that file: the full one (which also
// compares each index with its table) and the quick one.
void checkPragma(benchmark::State& state, const char* sql) {
    const fs::path dir = zo::bench::scratchDir("zo-bench-settings-check");
    {
        zo::engine::SqliteSettings store(dir / "settings.db", nullptr);
        for (int i = 0; i < 30; ++i) store.setInt("key" + std::to_string(i), i);
        if (!store.save()) return state.SkipWithError("save failed");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return state.SkipWithError("open failed");
    for (auto _ : state) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("check failed");
            break;
        }
    }
    sqlite3_close(db);
}
void BM_SqliteIntegrityCheck(benchmark::State& state) { checkPragma(state, "PRAGMA integrity_check(1)"); }
void BM_SqliteQuickCheck(benchmark::State& state) { checkPragma(state, "PRAGMA quick_check"); }
BENCHMARK(BM_SqliteIntegrityCheck)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_SqliteQuickCheck)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// A read as the game writes one: a key spelled out at the call.
void BM_SettingsRead(benchmark::State& state) {
    const fs::path dir = zo::bench::scratchDir("zo-bench-settings-read");
    zo::engine::SqliteSettings store(dir / "settings.db", nullptr);
    for (int i = 0; i < 30; ++i) store.setInt("key" + std::to_string(i), i);
    store.setInt("High", 42);
    const zo::SettingsStore& api = store;
    for (auto _ : state) benchmark::DoNotOptimize(api.getInt("High", 0));
}
BENCHMARK(BM_SettingsRead)->Unit(benchmark::kNanosecond)->MinTime(0.5);

// A bare look-up in a map of the same keys and values.
void BM_MapRead(benchmark::State& state) {
    std::unordered_map<std::string, std::int32_t> map;
    for (int i = 0; i < 30; ++i) map["key" + std::to_string(i)] = i;
    map["High"] = 42;
    for (auto _ : state) {
        auto it = map.find("High");
        benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
    }
}
BENCHMARK(BM_MapRead)->Unit(benchmark::kNanosecond)->MinTime(0.5);

}  // namespace
