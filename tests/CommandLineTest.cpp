// CommandLineTest.cpp - the options of zo-game as parsed in-process: values
// that would silently become something else, or make the game write over the
// player's progress, are refused with one line and exit code 2; the data
// folder comes from XDG_DATA_HOME, HOME or the account, never from the
// folder the game was started in.
#include "app/Options.h"
#include "engine/SqliteSettings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Outcome of one in-process run of parseOptions: code stays empty when the options are accepted
// and holds the exit code when they are refused. The messages land in out and err as strings, so a
// test can compare them word for word.
struct Parsed {
    std::optional<int> code;
    zo::app::Options options;
    std::string out, err;
};

Parsed parse(std::vector<std::string> args) {
    // The program name has to go in before the pointers are collected below, because inserting
    // into args moves its strings and would leave argv pointing at old storage.
    args.insert(args.begin(), "zo-game");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    std::ostringstream out, err;
    p.code = zo::app::parseOptions(static_cast<int>(argv.size()), argv.data(), &p.options, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

// Sets an environment variable (or unsets it: nullopt) until it goes out of scope.
class Env {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // no longer be valid once the variable changes. The name is kept as a bare pointer, so it must
    // outlive the object; the tests pass literals.
    Env(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~Env() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, at the end of its own scope.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    // Empty means the variable was not set at all, which the destructor restores with unsetenv; a
    // variable set to "" comes back as "".
    std::optional<std::string> old_;
};

TEST(CommandLine, SeedsAreWholeNumbersThatFitOrRefusedWithExit2) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> seed;  // nullopt: refused
    };
    // 18446744073709551615 is 2^64 - 1, the largest seed that fits, and the number after it must
    // be refused, not wrapped or clamped. Several refused texts are ones strtoull would take: it
    // skips the space in " 5", accepts "+5" and turns "-1" into 2^64 - 1.
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"18446744073709551615", 18446744073709551615ull},
        {"-1", std::nullopt},
        {"1e23", std::nullopt},
        {"", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
        {"3.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--seed \"" + c.text + "\"");
        Parsed p = parse({"--headless", "--data-dir", "/nonexistent/zo", "--seed", c.text});
        if (c.seed) {
            EXPECT_FALSE(p.code) << p.err;
            EXPECT_EQ(p.options.seed, *c.seed);
        } else {
            EXPECT_EQ(p.code, std::optional<int>(2));
            EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // message begins with this text, the refused value quoted in it.
            EXPECT_EQ(p.err.rfind("zo-game: --seed: \"" + c.text + "\"", 0), 0u) << p.err;
        }
    }
    EXPECT_EQ(parse({"--data-dir", "/nonexistent/zo"}).options.seed, 1u) << "the default seed stays";
}

// The player's progress must not be overwritten by an output the game was asked for.
TEST(CommandLine, OutputsIntoTheDataFolderAndAnEmptyDataFolderAreRefused) {
    // mkdtemp writes the real name over the six X's in place, so the string must be writable and
    // dir may be taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "zo-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path data = dir / "data";
    {
        // The store is saved and gone before the links are made: create_hard_link needs
        // settings.db to exist already. The 123 is read back after the refusals.
        zo::engine::SqliteSettings store(data / "settings.db", nullptr);
        store.setInt("High", 123);
        ASSERT_TRUE(store.save());
    }
    // Two more ways to the same file. The symbolic link leads into the data folder once it is
    // resolved, while hard.db has a path of its own outside it, so only comparing the files
    // themselves can tell that it is the stored progress.
    fs::create_directory_symlink(data, dir / "link");
    fs::create_hard_link(data / "settings.db", dir / "hard.db");

    struct Case {
        std::vector<std::string> args;
        std::string says;  // "" = accepted
    };
    const std::string d = data.string();
    // The folder "sub" is not there, so "/sub/../settings.db" has to be recognised without each
    // part of the path existing.
    const std::vector<Case> cases = {
        {{"--summary", d + "/settings.db"}, "--summary: will not write"},
        {{"--summary", d + "/notes.json"}, "in the data folder"},
        {{"--summary", d + "/sub/../settings.db"}, "in the data folder"},
        {{"--summary", (dir / "link" / "settings.db").string()}, "in the data folder"},
        {{"--summary", (dir / "hard.db").string()}, "is the stored progress"},
        {{"--screenshot", d + "/shot.png"}, "--screenshot: will not write"},
        {{"--summary", (dir / "summary.json").string()}, ""},
        {{"--summary", (dir / "data-copy.json").string()}, ""},  // a name that starts like the folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"--data-dir", d};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Parsed p = parse(args);
        if (c.says.empty()) {
            EXPECT_FALSE(p.code) << p.err;
            continue;
        }
        EXPECT_EQ(p.code, std::optional<int>(2));
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
    }
    // A fresh store opened on the same file still reads 123, so parsing alone, refused or
    // accepted, has not touched the progress.
    EXPECT_EQ(zo::engine::SqliteSettings(data / "settings.db", nullptr).getInt("High"), 123);

    {
        // The report plays with stores of its own, but still stays out of the default data folder.
        Env xdg("XDG_DATA_HOME", dir.string());
        // With no --data-dir given, the default folder becomes dir/zo-game through XDG_DATA_HOME,
        // and the report is aimed at exactly that folder.
        Parsed report = parse({"--report", (dir / "zo-game").string()});
        EXPECT_EQ(report.code, std::optional<int>(2));
        EXPECT_NE(report.err.find("--report: will not write"), std::string::npos) << report.err;
    }

    Parsed empty = parse({"--headless", "--data-dir", ""});
    EXPECT_EQ(empty.code, std::optional<int>(2));
    EXPECT_EQ(empty.err.rfind("zo-game: --data-dir: an empty folder name", 0), 0u) << empty.err;
    fs::remove_all(dir);
}

TEST(CommandLine, TheDataFolderComesFromXdgThenHomeThenTheAccountNeverTheWorkingFolder) {
    // The account's entry does not depend on HOME, so the expected folder holds even for the cases
    // that unset it.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    const std::string account = std::string(pw->pw_dir) + "/.local/share/zo-game";
    struct Case {
        std::optional<std::string> xdg, home;
        std::string folder;
        bool noted;  // the game says where it stores
    };
    // An XDG_DATA_HOME that is unset, empty or relative falls through to HOME, and a HOME like
    // that falls through to the account. Only this last step prints a note.
    const std::vector<Case> cases = {
        {"/x/data", "/h", "/x/data/zo-game", false},
        {std::nullopt, "/h", "/h/.local/share/zo-game", false},
        {"relative", "/h", "/h/.local/share/zo-game", false},
        {"", "/h", "/h/.local/share/zo-game", false},
        {std::nullopt, std::nullopt, account, true},
        {std::nullopt, "", account, true},
        {std::nullopt, "relative/home", account, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        // Both variables are restored at the end of each round, so no case sees the values of the
        // one before.
        Env xdg("XDG_DATA_HOME", c.xdg);
        Env home("HOME", c.home);
        Parsed p = parse({"--headless"});
        EXPECT_FALSE(p.code) << p.err;
        EXPECT_EQ(p.options.dataDir, c.folder);
        // The note goes to err although the options are accepted, so an empty code does not imply
        // an empty err.
        if (c.noted) EXPECT_EQ(p.err, "zo-game: HOME is unset or not an absolute path; storing progress in " + c.folder +
                                          " (the account's home folder)\n");
        else EXPECT_EQ(p.err, "");
    }
    // An explicit folder needs no home at all.
    Env home("HOME", std::nullopt);
    Parsed p = parse({"--data-dir", "/d"});
    EXPECT_FALSE(p.code);
    EXPECT_EQ(p.options.dataDir, "/d");
    // An empty err shows that the note about the account's home is not printed when the folder is
    // given, even with HOME unset.
    EXPECT_EQ(p.err, "");
}

}  // namespace
