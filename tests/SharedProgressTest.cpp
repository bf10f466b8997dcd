// SharedProgressTest.cpp - two copies of the game on one store: a record
// never goes down and a count counts the plays of both, whichever saves last.
// The same cases on the SQLite file and on the page's record; then two real
// sessions of the main scene in one process, frame by frame, and two zo-game
// processes playing at once on one data folder.
#include "support/Game.h"
#include "app/Loop.h"
#include "app/Session.h"
#include "engine/RecordSettings.h"
#include "engine/SqliteSettings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using zo::SettingMerge;
using zo::SettingsStore;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A folder of its own, removed afterwards.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zo-shared-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Two copies of a store on one medium; open() gives a new copy.
class Medium {
public:
    virtual ~Medium() = default;
    virtual std::unique_ptr<zo::engine::StoredSettings> open() = 0;
};

class SqliteMedium final : public Medium {
public:
    std::unique_ptr<zo::engine::StoredSettings> open() override {
        return std::make_unique<zo::engine::SqliteSettings>(dir_.path / "settings.db", nullptr);
    }

private:
    TempDir dir_;
};

// The page's storage: one set of records that every tab's store reads and writes.
class SharedRecords final : public zo::engine::RecordMedium {
public:
    explicit SharedRecords(zo::engine::MemoryMedium* records) : records_(records) {}
    std::optional<std::string> read(const std::string& name) override { return records_->read(name); }
    bool write(const std::string& name, const std::string& text, std::string* why) override {
        return records_->write(name, text, why);
    }

private:
    zo::engine::MemoryMedium* records_;
};

class RecordMedium final : public Medium {
public:
    std::unique_ptr<zo::engine::StoredSettings> open() override {
        return std::make_unique<zo::engine::RecordSettings>(std::make_unique<SharedRecords>(&records_),
                                                            "zo-game.settings", nullptr);
    }

private:
    zo::engine::MemoryMedium records_;
};

// The rules the game declares for its keys.
void declare(SettingsStore& s) {
    s.setMerge("High", SettingMerge::Largest);
    s.setMerge("playcount", SettingMerge::Count);
}

// Sets key and saves, as every write of the game does.
std::function<void(SettingsStore&)> put(const char* key, std::int32_t value) {
    return [=](SettingsStore& s) {
        s.setInt(key, value);
        EXPECT_TRUE(s.save());
    };
}

struct MergeCase {
    const char* name;
    const char* key;
    std::optional<std::int32_t> before;                // in the store before both copies open
    std::vector<std::function<void(SettingsStore&)>> first, second;  // each copy's writes; first saves first
    std::optional<std::int32_t> after;                 // in the store afterwards
};

const std::vector<MergeCase>& mergeCases() {
    static const std::vector<MergeCase> cases = {
        {"a lower record saved last keeps the higher one", "High", 100, {put("High", 350)}, {put("High", 200)}, 350},
        {"a higher record saved last replaces the lower one", "High", 100, {put("High", 200)}, {put("High", 350)}, 350},
        {"plays of both copies add up", "playcount", 5, {put("playcount", 6), put("playcount", 7)},
         {put("playcount", 6)}, 8},
        {"a count on a fresh store adds up", "playcount", std::nullopt, {put("playcount", 1)}, {put("playcount", 1)}, 2},
        {"a count at the maximum stays there", "playcount", kMax - 1, {put("playcount", kMax)}, {put("playcount", kMax)},
         kMax},
        {"another key: the last save wins", "skinnum", 1, {put("skinnum", 3)}, {put("skinnum", 2)}, 2},
        {"a key one copy did not touch keeps the other's value", "skinnum", 1, {put("skinnum", 3)},
         {put("vibrate", 1)}, 3},
        {"a key one copy deleted stays deleted", "bSkinUnlock5", 1,
         {[](SettingsStore& s) {
             s.deleteKey("bSkinUnlock5");
             EXPECT_TRUE(s.save());
         }},
         {put("vibrate", 1)}, std::nullopt},
        {"after a wipe the count starts again from this copy's plays", "playcount", 9,
         {put("playcount", 10)},
         {[](SettingsStore& s) {
             s.deleteAll();
             s.setInt("playcount", 10);  // the facade's own copy, plus one
             EXPECT_TRUE(s.save());
         }},
         10},
    };
    return cases;
}

template <class M>
class TwoCopies : public ::testing::Test {};
using Media = ::testing::Types<SqliteMedium, RecordMedium>;
TYPED_TEST_SUITE(TwoCopies, Media);

TYPED_TEST(TwoCopies, RecordsAreKeptCountsAddUpOtherKeysTakeTheLastSave) {
    for (const MergeCase& c : mergeCases()) {
        SCOPED_TRACE(c.name);
        TypeParam medium;
        if (c.before) {
            auto setup = medium.open();
            setup->setInt(c.key, *c.before);
            ASSERT_TRUE(setup->save());
        }
        // Both copies read the store before either writes.
        auto first = medium.open();
        auto second = medium.open();
        declare(*first);
        declare(*second);
        for (auto& write : c.first) write(*first);
        for (auto& write : c.second) write(*second);
        first.reset();
        second.reset();

        auto after = medium.open();
        if (c.after) EXPECT_EQ(after->getInt(c.key, -1), *c.after);
        else EXPECT_FALSE(after->hasKey(c.key));
    }
}

TYPED_TEST(TwoCopies, AfterASaveACopySeesTheOthersValuesButKeepsItsOwnCount) {
    TypeParam medium;
    auto first = medium.open();
    auto second = medium.open();
    declare(*first);
    declare(*second);
    put("High", 350)(*first);
    put("bSkinUnlock7", 1)(*first);
    put("playcount", 4)(*first);

    put("playcount", 1)(*second);
    EXPECT_EQ(second->getInt("High", 0), 350) << "its next record is compared with the other's";
    EXPECT_EQ(second->getInt("bSkinUnlock7", 0), 1);
    EXPECT_EQ(second->getInt("playcount", 0), 1) << "the count stays what this copy counted";
    put("playcount", 2)(*second);
    EXPECT_EQ(medium.open()->getInt("playcount", 0), 6);
}

TEST(TwoTabs, AStorageEventBringsTheOtherTabsValuesAndKeepsUnsavedOnes) {
    RecordMedium medium;
    auto first = medium.open();
    auto second = medium.open();
    auto& tab = static_cast<zo::engine::RecordSettings&>(*second);
    declare(*first);
    declare(tab);
    tab.setInt("skinnum", 4);  // not saved yet
    put("High", 500)(*first);
    put("skinnum", 2)(*first);
    put("playcount", 3)(*first);

    tab.reload();
    EXPECT_EQ(tab.getInt("High", 0), 500);
    EXPECT_EQ(tab.getInt("skinnum", 0), 4) << "an unsaved change of this tab stays";
    EXPECT_EQ(tab.getInt("playcount", 0), 0) << "a count stays this tab's own";
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(medium.open()->getInt("skinnum", 0), 4);
    EXPECT_EQ(medium.open()->getInt("playcount", 0), 3);
}

// --- the real game --------------------------------------------------------------

using test_support::slurp;

// A copy of the assets with two more scenes that start with a score, so the
// first stopped frame offers a record: Scored200 and Scored350.
fs::path scoredAssets(const fs::path& dir) {
    const fs::path assets = dir / "assets";
    fs::copy(ZO_ASSETS, assets, fs::copy_options::recursive);
    const std::string scene = slurp(assets / "scenes" / "Main.json");
    const std::string from = "\"NowTime\": 0.0";
    EXPECT_NE(scene.find(from), std::string::npos);
    for (int score : {200, 350}) {
        std::string s = scene;
        s.replace(s.find(from), from.size(), "\"NowTime\": " + std::to_string(score) + ".0");
        std::ofstream(assets / "scenes" / ("Scored" + std::to_string(score) + ".json"), std::ios::binary) << s;
    }
    return assets;
}

// A script: the start button at frame 5 (one play; or the entry point it
// calls), then `more` plays counted through the scene's entry point.
fs::path playScript(const fs::path& dir, const std::string& name, int more, int every, bool click = true) {
    std::string text = click ? "5 click Canvas/StartButton\n" : "5 call Database Zo_Qx_Database.SavePlaycount\n";
    for (int i = 1; i <= more; ++i)
        text += std::to_string(5 + i * every) + " call Database Zo_Qx_Database.SavePlaycount\n";
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Runs calls on a thread of its own, one at a time, each to its end before
// run() returns: a game keeps its class-wide values per thread, so each copy
// of the game needs its own.
class GameThread {
public:
    GameThread() : thread_([this] { loop(); }) {}
    ~GameThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = std::move(job);
        wake_.notify_all();
        wake_.wait(lock, [&] { return !job_; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return job_ || stop_; });
            if (!job_) return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

TEST(TwoCopiesOfTheGame, TwoSessionsPlayingInTurnsKeepTheHigherRecordAndEveryPlay) {
    TempDir dir;
    const fs::path assets = scoredAssets(dir.path);
    struct Copy {
        const char* scene;
        int morePlays;
        std::unique_ptr<zo::app::Session> session;
        zo::app::NoFrontEnd headless;
        std::unique_ptr<zo::app::Loop> loop;
        GameThread thread;
    };
    Copy low{"Scored200", 1}, high{"Scored350", 2};
    auto open = [&](Copy& c) {
        zo::app::Options o;
        o.headless = true;
        o.assets = assets.string();
        o.dataDir = (dir.path / "data").string();
        o.scene = c.scene;
        o.input = playScript(dir.path, std::string(c.scene) + ".txt", c.morePlays, 3, false).string();
        o.offline = true;
        std::string error;
        c.thread.run([&] { c.session = zo::app::Session::open(o, nullptr, &error); });
        EXPECT_TRUE(c.session) << error;
        if (c.session) c.loop = std::make_unique<zo::app::Loop>(*c.session, c.headless, std::nullopt);
    };
    // Both open the store before either plays; the higher scorer saves first.
    open(low);
    open(high);
    ASSERT_TRUE(low.session && high.session);
    for (int f = 0; f < 30; ++f) {
        for (Copy* c : {&high, &low}) {
            c->thread.run([c] { c->loop->frame(); });
        }
    }
    for (Copy* c : {&high, &low}) {
        c->thread.run([c] {
            c->session->close();
            EXPECT_EQ(c->session->scriptFailures(), 0) << c->scene;
            c->loop.reset();
            c->session.reset();
        });
    }

    zo::engine::SqliteSettings store(dir.path / "data" / "settings.db", nullptr);
    EXPECT_EQ(store.getInt("High", 0), 350);
    EXPECT_EQ(store.getInt("Level", 1), 350);
    EXPECT_EQ(store.getInt("playcount", 0), 5) << "2 plays of one copy and 3 of the other";
}

// Two zo-game processes started together on one data folder, each saving
// the play count dozens of times while the other does.
TEST(TwoCopiesOfTheGame, TwoProgramsPlayingAtOnceKeepTheHigherRecordAndEveryPlay) {
    TempDir dir;
    const fs::path assets = scoredAssets(dir.path);
    const fs::path data = dir.path / "data";
    fs::create_directories(data);
    struct Copy {
        const char* scene;
        int plays;
        pid_t pid = -1;
    };
    Copy copies[] = {{"Scored200", 40}, {"Scored350", 30}};
    for (Copy& c : copies) {
        const fs::path script = playScript(dir.path, std::string(c.scene) + ".txt", c.plays - 1, 1);
        c.pid = fork();
        ASSERT_GE(c.pid, 0);
        if (c.pid == 0) {
            freopen("/dev/null", "w", stdout);
            execl(ZO_GAME_BINARY, ZO_GAME_BINARY, "--headless", "--offline", "--data-dir", data.c_str(), "--assets",
                  assets.c_str(), "--scene", c.scene, "--frames", std::to_string(c.plays + 10).c_str(), "--input",
                  script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    for (Copy& c : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.scene << ": status " << status;
    }
    zo::engine::SqliteSettings store(data / "settings.db", nullptr);
    EXPECT_EQ(store.getInt("High", 0), 350);
    EXPECT_EQ(store.getInt("playcount", 0), 70) << "every play of both copies";
}

}  // namespace
