// SqliteSettingsTest.cpp - the SQLite settings store: round trips across
// reopen, damaged files set aside, failing saves that retry, and a child
// process killed with SIGKILL while it saves.
#include "engine/LogState.h"
#include "engine/SqliteSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using zo::engine::SqliteSettings;

namespace {

// Reads in binary so no byte is changed. A path that cannot be opened gives an empty string,
// because the iterator over a failed stream equals the end iterator at once.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so the file ends up holding exactly these bytes. The stream closes on return,
// so a store opened next sees all of them.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The standard fixes the output of mt19937 for a given seed, so the damage is the same on each
// run. Each byte is the low eight bits of one draw.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    return bytes;
}

// Runs SQL on a file with SQLite directly, to build files by hand.
void rawSql(const fs::path& path, const char* sql) {
    // ASSERT_EQ returns from the function it stands in, which is why this helper returns void. The
    // caller carries on after such a failure.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // sqlite3_exec runs all the statements in the string, so one call can both create a table and
    // fill it.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    // The message is allocated by SQLite and must go back through sqlite3_free, which accepts the
    // null left by a successful run.
    sqlite3_free(message);
    sqlite3_close(db);
}

// The first row of a pragma run on a file with SQLite directly.
std::string pragma(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string out = "(cannot open)";
    // Read-only, so that looking at a file neither changes its bytes nor creates one that is
    // missing.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        out = "(no row)";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The column text belongs to the statement, so it is copied into the result first.
        // Finalizing has to come before closing: sqlite3_close refuses to close a connection that
        // still has a live statement. A null statement is accepted.
        sqlite3_finalize(stmt);
    }
    // Also runs after a failed open, since SQLite usually hands back a handle even then and it
    // must be released.
    sqlite3_close(db);
    return out;
}

// A real settings file with keys k0..k(count-1) holding 0..count-1.
void writeRealStore(const fs::path& path, int count) {
    // The store is local, so it is gone before the caller reads or damages the file. With a null
    // log nothing reaches the log a test counts.
    SqliteSettings store(path, nullptr);
    for (int i = 0; i < count; ++i) store.setInt("k" + std::to_string(i), i);
    ASSERT_TRUE(store.save());
}

// The error lines a log kept.
std::vector<std::string> errorLines(const zo::engine::LogState& log) {
    // Filters by channel, so tests can count error lines exactly whatever else was logged. Only
    // lines the log still keeps are seen, hence the setKeep call on each log that is checked.
    std::vector<std::string> lines;
    for (const auto& line : log.kept())
        if (line.channel == zo::LogChannel::Error) lines.push_back(line.text);
    return lines;
}

// One line per entry, for failure messages that show what was logged and not just how many lines
// there were.
std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const auto& line : lines) out << line << "\n";
    return out.str();
}

// A folder of its own per test, removed afterwards.
class SqliteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the string must be writable, and
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "zo-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        log_.setKeep(100);
    }

    void TearDown() override {
        std::error_code ec;
        // A test may stop while its folder is read-only, and then its files could not be removed,
        // so the owner's rights come back first. The error-code overloads keep cleanup from
        // throwing.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path file() const { return dir_ / "settings.db"; }

    fs::path dir_;
    // Shared by the stores a test opens with it, so error counts add up across reopens unless
    // clearKept is called.
    zo::engine::LogState log_;
};

// The first store lives in an inner block, so it is destroyed before the second one opens and the
// values checked can only come from disk.
TEST_F(SqliteSettingsTest, ValuesSurviveReopen) {
    // Keys are outside input: quotes, SQL, non-ASCII, an embedded zero byte.
    const std::vector<std::pair<std::string, std::int32_t>> values = {
        {"HighScore", 1234},
        {"", -1},
        {"'; DROP TABLE settings; --", 7},
        {"Скин", 3},
        {std::string("a\0b", 3), 42},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"max", std::numeric_limits<std::int32_t>::max()},
    };
    {
        SqliteSettings store(file(), &log_);
        for (const auto& [key, value] : values) store.setInt(key, value);
        store.setInt("HighScore", 99);  // later writes win
        store.setInt("HighScore", 1234);
        EXPECT_TRUE(store.save());
        EXPECT_TRUE(store.save());  // nothing pending
    }
    SqliteSettings reopened(file(), &log_);
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(reopened.hasKey(key)) << key;
        EXPECT_EQ(reopened.getInt(key, 0), value) << key;
    }
    // A key cut at its zero byte would have been stored as "a", so the absence of "a" shows that
    // the whole three-byte key was used.
    EXPECT_FALSE(reopened.hasKey("a"));
    // An empty path from setAside means that no file was moved away.
    EXPECT_TRUE(reopened.setAside().empty());
    EXPECT_TRUE(errorLines(log_).empty()) << joined(errorLines(log_));
}

// Separates a missing key from a stored zero: with a default of 17, the missing key reads 17, but
// after setInt of 0 it reads 0.
TEST_F(SqliteSettingsTest, AbsentKeyGivesTheCallersDefault) {
    SqliteSettings store(file(), &log_);
    EXPECT_FALSE(store.hasKey("PlayCount"));
    EXPECT_EQ(store.getInt("PlayCount", 17), 17);
    EXPECT_EQ(store.getInt("PlayCount"), 0);
    store.setInt("PlayCount", 0);
    EXPECT_TRUE(store.hasKey("PlayCount"));
    EXPECT_EQ(store.getInt("PlayCount", 17), 0);
}

TEST_F(SqliteSettingsTest, DeletesSurviveReopen) {
    {
        SqliteSettings store(file(), &log_);
        store.setInt("a", 1);
        store.setInt("b", 2);
        store.setInt("c", 3);
        ASSERT_TRUE(store.save());
        store.deleteKey("b");
        // Deleting a key that does not exist must neither fail the save nor log an error; the log
        // is checked at the end.
        store.deleteKey("never-there");
        EXPECT_FALSE(store.hasKey("b"));
        ASSERT_TRUE(store.save());
    }
    {
        SqliteSettings store(file(), &log_);
        EXPECT_EQ(store.getInt("a"), 1);
        EXPECT_FALSE(store.hasKey("b"));
        EXPECT_EQ(store.getInt("c"), 3);
        // This store loaded "a" and "c" from disk, so the wipe has to reach saved rows and not
        // only values set in this session.
        store.deleteAll();
        EXPECT_FALSE(store.hasKey("a"));
        store.setInt("d", 4);  // set after deleteAll: kept
        ASSERT_TRUE(store.save());
    }
    SqliteSettings store(file(), &log_);
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_FALSE(store.hasKey("c"));
    EXPECT_EQ(store.getInt("d"), 4);
    EXPECT_TRUE(errorLines(log_).empty()) << joined(errorLines(log_));
}

TEST_F(SqliteSettingsTest, ChangesWithoutSaveAreNotOnDisk) {
    {
        SqliteSettings store(file(), &log_);
        store.setInt("a", 1);
        store.setInt("gone", 5);
        ASSERT_TRUE(store.save());
        // One change of each kind is left pending: an overwrite, a new key and a delete. The
        // reopened store must show none of them.
        store.setInt("a", 2);
        store.setInt("b", 3);
        store.deleteKey("gone");
    }  // no save: the destructor does not save either
    SqliteSettings store(file(), &log_);
    EXPECT_EQ(store.getInt("a"), 1);
    EXPECT_FALSE(store.hasKey("b"));
    EXPECT_EQ(store.getInt("gone"), 5);
}

TEST_F(SqliteSettingsTest, CreatesMissingFoldersForTheOwnerOnly) {
    fs::path path = dir_ / "one" / "two" / "settings.db";
    {
        SqliteSettings store(path, &log_);
        store.setInt("a", 1);
        ASSERT_TRUE(store.save());
    }
    EXPECT_TRUE(fs::is_regular_file(path));
    // Compares the full permission set, so any right for group or others fails the test. Both
    // created levels are checked, not just the innermost.
    EXPECT_EQ(fs::status(dir_ / "one").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir_ / "one" / "two").permissions(), fs::perms::owner_all);
    EXPECT_EQ(SqliteSettings(path, &log_).getInt("a"), 1);
}

// SQLite treats a zero-length file as an empty database, so unlike a short text file it is not
// damage and nothing is set aside.
TEST_F(SqliteSettingsTest, EmptyFileIsANewStore) {
    writeBytes(file(), "");
    {
        SqliteSettings store(file(), &log_);
        EXPECT_TRUE(store.setAside().empty());
        store.setInt("a", 1);
        ASSERT_TRUE(store.save());
    }
    EXPECT_EQ(SqliteSettings(file(), &log_).getInt("a"), 1);
    EXPECT_TRUE(errorLines(log_).empty()) << joined(errorLines(log_));
}

// Each case must end the same way: the old bytes kept unchanged under a new name, one error line
// naming both paths, an empty store that can save at once, and a quiet second open.
TEST_F(SqliteSettingsTest, DamagedFilesAreSetAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"random bytes", [](const fs::path& p) { writeBytes(p, randomBytes(8192, 1)); }},
        {"text file", [](const fs::path& p) { writeBytes(p, "HighScore=12\nSkin=3\n"); }},
        {"truncated to half",
         [](const fs::path& p) {
             // Enough rows to spread over many pages, so cutting the file in half loses real data.
             writeRealStore(p, 3000);
             std::string bytes = readBytes(p);
             writeBytes(p, bytes.substr(0, bytes.size() / 2));
         }},
        {"truncated to one page",
         [](const fs::path& p) {
             writeRealStore(p, 3000);
             // With SQLite's default page size of 4096, this keeps the header and the start of the
             // schema but none of the pages they point to.
             writeBytes(p, readBytes(p).substr(0, 4096));
         }},
        {"page overwritten",
         [](const fs::path& p) {
             writeRealStore(p, 3000);
             std::string bytes = readBytes(p);
             // Offset 3 * 4096 = 12288 is the start of the fourth page at the default size. The
             // header stays intact, so the file still looks like a database at first sight. The
             // file must be at least that long, or replace throws.
             bytes.replace(3 * 4096, 4096, randomBytes(4096, 2));
             writeBytes(p, bytes);
         }},
        {"wrong columns",
         [](const fs::path& p) {
             // A healthy database with the wrong layout. Its k0 row makes the later hasKey("k0")
             // check meaningful: nothing may be taken over from it.
             rawSql(p, "CREATE TABLE settings(name TEXT, amount REAL); INSERT INTO settings VALUES('k0', 1.5);");
         }},
        {"no settings table", [](const fs::path& p) { rawSql(p, "CREATE TABLE scores(k0 INTEGER);"); }},
        {"settings is a view",
         [](const fs::path& p) { rawSql(p, "CREATE VIEW settings(key, value) AS SELECT 'k0', 1;"); }},
        // SQLite's quick check passes this one: "k5" can no longer be found by its key.
        {"index disagrees with its table",
         [](const fs::path& p) {
             // Ten short rows fit on a single page, both in the table and in the index, which
             // gives the page layout relied on below.
             writeRealStore(p, 10);
             std::string bytes = readBytes(p);
             // Pages: the schema, the table, then its key's index.
             const std::size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
             // Counted from zero, so this is the third page. The header holds the page size
             // big-endian: bytes 0x10 0x00 give 4096, and the search starts at 8192, past the
             // table's own copy of "k5".
             const std::size_t indexPage = 2;
             const std::size_t at = bytes.find("k5", indexPage * page);
             ASSERT_NE(at, std::string::npos);
             ASSERT_LT(at, (indexPage + 1) * page);
             // The index entry "k5" becomes a second "k4" while the table row keeps "k5". The
             // length is unchanged and the entries are still in order, so the page itself remains
             // well formed.
             bytes[at + 1] = '4';
             writeBytes(p, bytes);
             // Guards the case itself: it is only of use while the quick check misses the damage
             // and the full check finds it.
             EXPECT_EQ(pragma(p, "PRAGMA quick_check"), "ok");
             EXPECT_NE(pragma(p, "PRAGMA integrity_check"), "ok");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so one case's set-aside file cannot be taken for another's.
        fs::path folder = dir_ / c.name;
        fs::create_directory(folder);
        fs::path path = folder / "settings.db";
        c.make(path);
        // Taken before the store opens the path, because opening moves the file away.
        const std::string original = readBytes(path);
        ASSERT_FALSE(original.empty());

        // A new log per case, so the count of one error line starts from zero each time.
        zo::engine::LogState log;
        log.setKeep(100);
        {
            SqliteSettings store(path, &log);
            const fs::path aside = store.setAside();
            ASSERT_FALSE(aside.empty());
            EXPECT_EQ(aside.parent_path(), folder);
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // name begins with this prefix.
            EXPECT_EQ(aside.filename().string().rfind("settings.db.damaged-", 0), 0u) << aside;
            EXPECT_EQ(readBytes(aside), original);

            auto errors = errorLines(log);
            ASSERT_EQ(errors.size(), 1u) << joined(errors);
            EXPECT_NE(errors[0].find(path.string()), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(aside.string()), std::string::npos) << errors[0];

            EXPECT_FALSE(store.hasKey("k0"));
            store.setInt("fresh", 5);
            EXPECT_TRUE(store.save());
        }
        // The log is the same one as before, so a count still at 1 below shows that the second
        // open reported nothing.
        SqliteSettings reopened(path, &log);
        EXPECT_TRUE(reopened.setAside().empty());
        EXPECT_EQ(reopened.getInt("fresh"), 5);
        EXPECT_EQ(errorLines(log).size(), 1u) << joined(errorLines(log));
    }
}

// The two opens follow each other closely, so a name built only from a coarse clock could repeat,
// and the second file would then replace the first. Each path is copied out before its temporary
// store is destroyed.
TEST_F(SqliteSettingsTest, EachDamagedFileGetsItsOwnName) {
    writeBytes(file(), "first");
    fs::path first = SqliteSettings(file(), &log_).setAside();
    writeBytes(file(), "second");
    fs::path second = SqliteSettings(file(), &log_).setAside();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(readBytes(first), "first");
    EXPECT_EQ(readBytes(second), "second");
}

// Bad rows in a hand-edited file are skipped one by one; the good ones stay.
TEST_F(SqliteSettingsTest, RowsThatAreNotInt32AreSkipped) {
    // INTEGER affinity leaves 'abc' as text and 1.5 as a real, while 2147483648 is stored as a
    // 64-bit integer one past the int32 maximum. The last key is a blob with the bytes of "key",
    // not text. That makes three good rows and five bad ones.
    rawSql(file(),
           "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
           "INSERT INTO settings VALUES('good', 7), ('max', 2147483647), ('min', -2147483648),"
           " ('big', 2147483648), ('small', -2147483649), ('word', 'abc'), ('half', 1.5),"
           " (x'6b6579', 1);");
    {
        SqliteSettings store(file(), &log_);
        // Bad rows alone do not condemn the file: it stays in place.
        EXPECT_TRUE(store.setAside().empty());
        EXPECT_EQ(store.getInt("good"), 7);
        EXPECT_EQ(store.getInt("max"), std::numeric_limits<std::int32_t>::max());
        EXPECT_EQ(store.getInt("min"), std::numeric_limits<std::int32_t>::min());
        for (const char* key : {"big", "small", "word", "half", "key"}) EXPECT_FALSE(store.hasKey(key)) << key;
        auto errors = errorLines(log_);
        ASSERT_EQ(errors.size(), 5u) << joined(errors);
        EXPECT_NE(joined(errors).find("\"big\""), std::string::npos) << joined(errors);

        store.setInt("big", 1);  // overwrites the bad row
        ASSERT_TRUE(store.save());
    }
    // Cleared so that the count below covers the second open alone. It is 4 and not 5, because
    // "big" now holds a valid value and the other bad rows are still in the file.
    log_.clearKept();
    SqliteSettings store(file(), &log_);
    EXPECT_EQ(store.getInt("big"), 1);
    EXPECT_EQ(store.getInt("good"), 7);
    EXPECT_EQ(errorLines(log_).size(), 4u) << joined(errorLines(log_));
}

// Makes a folder read-only for this process while it lives. Root ignores
// folder permissions, so as root it also becomes the nobody user meanwhile
// (the store's file stays open, so it can still read).
class ReadOnlyFolder {
public:
    // The mode is changed before the user, since nobody does not own the folder and could not
    // change it. Only the effective user is switched, so the real user stays root and restore can
    // switch back.
    explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
        ::chmod(dir_.c_str(), 0555);
        if (::geteuid() == 0) wasRoot_ = ::seteuid(65534) == 0;
        fs::path probe = dir_ / "probe";
        // Tries to create a file instead of trusting the two calls above: only a refused open
        // counts as a read-only folder.
        int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        works_ = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    // Runs on early exits too, such as a skip or a failed assertion, so the process does not stay
    // the nobody user. Copies are forbidden because a copy's destructor would lift the protection
    // early.
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool works() const { return works_; }
    // Becomes root again first, as only then may the mode be changed. Calling it twice is
    // harmless: the flag is cleared after the first switch back.
    void restore() {
        if (wasRoot_ && ::seteuid(0) == 0) wasRoot_ = false;
        ::chmod(dir_.c_str(), 0700);
    }

private:
    fs::path dir_;
    // True only while the effective user is switched away from root.
    bool wasRoot_ = false;
    bool works_ = false;
};

TEST_F(SqliteSettingsTest, SaveToReadOnlyFolderFailsAndRetriesLater) {
    SqliteSettings store(file(), &log_);
    store.setInt("a", 1);
    ASSERT_TRUE(store.save());

    // The store is opened and saved before this point. SQLite needs to create a journal file
    // beside the database for a write, and that is what the read-only folder prevents.
    ReadOnlyFolder readOnly(dir_);
    if (!readOnly.works()) GTEST_SKIP() << "cannot make a folder read-only here";
    store.setInt("a", 2);
    store.setInt("b", 3);
    store.deleteKey("c");
    EXPECT_FALSE(store.save());
    // A second failure in a row, to show that pending changes outlast more than one failed save.
    EXPECT_FALSE(store.save());
    readOnly.restore();

    auto errors = errorLines(log_);
    ASSERT_EQ(errors.size(), 2u) << joined(errors);  // one line per failed save
    EXPECT_NE(errors[0].find(file().string()), std::string::npos) << errors[0];
    EXPECT_EQ(store.getInt("a"), 2);
    EXPECT_EQ(store.getInt("b"), 3);
    // Opened without a log, so that this look at the file cannot add to the error count checked at
    // the end.
    EXPECT_EQ(SqliteSettings(file(), nullptr).getInt("a"), 1);  // the file still has the last save

    // Nothing is set again before this save, so it can succeed only with the changes kept from the
    // failed ones.
    EXPECT_TRUE(store.save());
    SqliteSettings reopened(file(), &log_);
    EXPECT_EQ(reopened.getInt("a"), 2);
    EXPECT_EQ(reopened.getInt("b"), 3);
    EXPECT_EQ(errorLines(log_).size(), 2u) << joined(errorLines(log_));
}

// A full disk, played by a file-size limit in a child process (the limit and
// the ignored SIGXFSZ would disturb the test runner itself).
TEST_F(SqliteSettingsTest, SaveOnFullDiskFailsAndRetriesLater) {
    // The size of this small store becomes the limit: existing pages can be rewritten, but the
    // file cannot grow.
    writeRealStore(file(), 10);
    const auto size = static_cast<rlim_t>(fs::file_size(file()));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on each path. Otherwise it would carry on as a second test
    // runner and its TearDown would delete the parent's folder.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        zo::engine::LogState log;
        log.setKeep(10);
        SqliteSettings store(file(), &log);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, which the retry below depends on.
        limit.rlim_cur = size;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Two thousand rows are far more than the spare room in a ten-row file, so the save has to
        // extend it.
        for (int i = 0; i < 2000; ++i) store.setInt("new" + std::to_string(i), i);
        if (store.save()) ::_exit(1);
        if (errorLines(log).size() != 1) ::_exit(2);
        if (store.getInt("new1999") != 1999) ::_exit(3);
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(store.save() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has meaning only after a normal exit, so death by a signal is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved past the limit, 2: not one error line, 3: value lost, 4: retry failed";
    SqliteSettings store(file(), &log_);
    // The last new key and the last old one: the retry wrote the whole batch and kept what was
    // there before.
    EXPECT_EQ(store.getInt("new1999"), 1999);
    EXPECT_EQ(store.getInt("k9"), 9);
}

TEST_F(SqliteSettingsTest, WithoutAFileTheStoreWorksInMemory) {
    // A regular file stands where the store needs a folder, so neither the folder nor the database
    // can be created. The open logs one error and the failed save another.
    writeBytes(dir_ / "plain", "a file, not a folder");
    SqliteSettings store(dir_ / "plain" / "settings.db", &log_);
    EXPECT_EQ(errorLines(log_).size(), 1u) << joined(errorLines(log_));
    store.setInt("a", 1);
    EXPECT_EQ(store.getInt("a"), 1);
    EXPECT_FALSE(store.save());
    EXPECT_EQ(errorLines(log_).size(), 2u) << joined(errorLines(log_));
    EXPECT_EQ(readBytes(dir_ / "plain"), "a file, not a folder");
}

// A child saves in a tight loop and is killed at random moments. Each save
// writes a and b with the same counter, and c = counter on even counters,
// no c on odd ones. After every kill the file must open cleanly with a == b,
// c matching, and the counter never below what an earlier open saw.
TEST_F(SqliteSettingsTest, SigkillWhileSavingLeavesTheLastOrAnEarlierSave) {
    // The seed fixes the sequence of delays, but where each kill lands still depends on
    // scheduling.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    std::int32_t last = 0;
    int midSave = 0;  // kills that left a journal, i.e. landed inside a save
    // All rounds use the same file, so each one starts from whatever the previous kill left
    // behind.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(saved[0]);
            SqliteSettings store(file(), nullptr);
            // Continues from the counter on disk: if the file holds 41, the first save writes 42.
            // This is what lets the parent require that the counter does not go back between
            // rounds.
            for (std::int32_t i = store.getInt("a") + 1;; ++i) {
                store.setInt("a", i);
                store.setInt("b", i);
                // Neighbouring saves differ in shape as well as value: 6 writes c = 6 and 7
                // removes c. A half-applied save would show up as a = 7 with c still present.
                if (i % 2 == 0) store.setInt("c", i);
                else store.deleteKey("c");
                const bool ok = store.save();
                // The descriptor doubles as a flag: it is non-negative until the first save
                // succeeds. After that, a failed save does not end the child; it goes on with the
                // next counter.
                if (!ok && saved[1] >= 0) ::_exit(2);  // not even one save: the parent hears EOF
                if (ok && saved[1] >= 0) {
                    // The first save is done: from now on the kill lands among saves.
                    if (::write(saved[1], "s", 1) != 1) ::_exit(3);
                    ::close(saved[1]);
                    saved[1] = -1;
                }
            }
        }
        ::close(saved[1]);
        char byte = 0;
        // Blocks until the child has saved once. If the child exits first, no write end is left
        // open and read returns 0, so the test fails here instead of hanging.
        ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "the child ended before its first save";
        ::close(saved[0]);
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must have died from a signal and not ended by itself. waitpid has also made
        // sure it is gone before the file is opened.
        ASSERT_TRUE(WIFSIGNALED(status));
        // Has to be looked at before the store opens the file, because SQLite rolls back a
        // leftover journal on opening and removes it.
        if (fs::exists(file().string() + "-journal")) ++midSave;

        zo::engine::LogState log;
        log.setKeep(10);
        SqliteSettings store(file(), &log);
        ASSERT_TRUE(store.setAside().empty());
        ASSERT_TRUE(errorLines(log).empty()) << joined(errorLines(log));
        // Without "a" there must be no trace of a save at all, and no earlier round may have seen
        // one.
        if (!store.hasKey("a")) {
            EXPECT_EQ(last, 0);
            EXPECT_FALSE(store.hasKey("b"));
            EXPECT_FALSE(store.hasKey("c"));
            continue;
        }
        std::int32_t a = store.getInt("a");
        // The default of -1 cannot equal the counter, which starts at 1, so a missing key fails
        // the comparison.
        EXPECT_EQ(store.getInt("b", -1), a);
        if (a % 2 == 0) EXPECT_EQ(store.getInt("c", -1), a);
        else EXPECT_FALSE(store.hasKey("c"));
        EXPECT_GE(a, last);
        last = a;
    }
    EXPECT_GT(last, 0) << "the child never completed a save";
    // Without such a kill, recovery from an interrupted save would not have been exercised,
    // however well the values agreed.
    EXPECT_GT(midSave, 0) << "no kill landed inside a save";
    RecordProperty("saves", last);
    RecordProperty("killsInsideASave", midSave);
}

}  // namespace
