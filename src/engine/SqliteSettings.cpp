// SqliteSettings.cpp - stored settings kept in an SQLite file.
//
// The file holds one table, settings(key TEXT PRIMARY KEY, value INTEGER NOT
// NULL). Everything is read into a hash map at open; save() writes only the
// keys that changed since the last save, in one transaction.
//
// Durability: the rollback journal (journal_mode=DELETE) with
// synchronous=FULL. SQLite copies the old pages to the journal and syncs it
// (and its folder) before it touches the database, syncs the database, and
// then deletes the journal: that deletion is the commit. A process killed
// before it leaves a journal that the next open plays back, giving the
// previous save; killed after it, the file holds the new save. On a power cut
// just after a commit the unsynced deletion may bring back that last save's
// predecessor, still a completed save. WAL with synchronous=FULL would be as
// safe, but settings are small and saved rarely, so its faster commits buy
// nothing, while the rollback journal keeps the store a single file at rest
// (no -wal/-shm beside it to forget when the file is copied or set aside).
//
// Bad values: a row whose value is not an integer in the 32-bit range (a
// hand-edited file) is skipped with one error line and the other rows are
// kept; moving the whole file aside would lose the good values too. The row
// stays in the file until its key is set or deleted again. A file that SQLite
// cannot read, that fails PRAGMA quick_check, or whose settings table has the
// wrong shape is moved aside whole and the store starts empty.
#include "engine/SqliteSettings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

namespace zo::engine {

namespace {

// A prepared statement that finalizes itself; empty when preparing failed.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The text of column i of the current row, embedded zero bytes included.
std::string columnText(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// SQLite's message for the last error, with the system's reason when there is one.
std::string lastError(sqlite3* db) {
    std::string text = sqlite3_errmsg(db);
    int primary = sqlite3_errcode(db) & 0xff;
    int err = sqlite3_system_errno(db);
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && err != 0)
        text += std::string(": ") + std::strerror(err);
    return text;
}

// Runs a statement without parameters or result rows.
bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Creates the missing folders of dir, each readable by the owner only.
void makeFolders(const std::filesystem::path& dir) {
    std::filesystem::path sofar;
    for (const auto& part : dir) {
        sofar /= part;
        ::mkdir(sofar.c_str(), 0700);  // fails with EEXIST for the ones already there
    }
}

// path.damaged-YYYYMMDD-HHMMSS beside path, with -2, -3... if that is taken.
std::filesystem::path damagedName(const std::filesystem::path& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path.string() + ".damaged-" + stamp;
    std::filesystem::path name = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

// True for errors that say nothing about the file's health: another program
// holds it locked, or a crash left a journal that cannot be played back
// because the file or its folder is read-only now.
bool isUnavailable(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY;
}

// "" when PRAGMA quick_check passes, else what it found.
std::string quickCheck(sqlite3* db) {
    Statement check(db, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return lastError(db);
    std::string verdict = columnText(check.get(), 0);
    return verdict == "ok" ? "" : "quick_check: " + verdict;
}

// "" when the file has no tables yet (fresh is set) or has the settings table:
// columns key (TEXT, the primary key) and value (INTEGER). A view has no
// primary key, so it fails too.
std::string checkShape(sqlite3* db, bool& fresh) {
    Statement tables(db, "SELECT count(*) FROM sqlite_master");
    if (!tables || sqlite3_step(tables.get()) != SQLITE_ROW) return lastError(db);
    fresh = sqlite3_column_int(tables.get(), 0) == 0;
    if (fresh) return "";

    Statement columns(db, "PRAGMA table_info(settings)");
    if (!columns) return lastError(db);
    int count = 0;
    bool keyOk = false, valueOk = false;
    int rc;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        ++count;
        std::string name = columnText(columns.get(), 1);
        std::string type = columnText(columns.get(), 2);
        int pk = sqlite3_column_int(columns.get(), 5);
        if (name == "key" && sqlite3_stricmp(type.c_str(), "TEXT") == 0 && pk == 1) keyOk = true;
        if (name == "value" && sqlite3_stricmp(type.c_str(), "INTEGER") == 0 && pk == 0) valueOk = true;
    }
    if (rc != SQLITE_DONE) return lastError(db);
    if (count != 2 || !keyOk || !valueOk) return "no table settings(key TEXT PRIMARY KEY, value INTEGER)";
    return "";
}

}  // namespace

SqliteSettings::SqliteSettings(std::filesystem::path path, Log* log) : path_(std::move(path)), log_(log) {
    makeFolders(path_.parent_path());
    std::string why;
    switch (open(why)) {
    case Opened::Ok:
        return;
    case Opened::Unavailable:
        error("settings: cannot use " + path_.string() + " now (" + why +
              "); starting with empty settings that will not be saved");
        return;
    case Opened::CannotCreate:
        error("settings: cannot create " + path_.string() + " (" + why + "); settings will not be saved");
        return;
    case Opened::Damaged:
        break;
    }
    if (!moveAside(why)) return;
    if (open(why) != Opened::Ok)
        error("settings: cannot create a fresh " + path_.string() + " (" + why + "); settings will not be saved");
}

SqliteSettings::~SqliteSettings() { close(); }

std::int32_t SqliteSettings::getInt(const std::string& key, std::int32_t def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

void SqliteSettings::setInt(const std::string& key, std::int32_t value) {
    values_[key] = value;
    changed_.insert(key);
}

bool SqliteSettings::hasKey(const std::string& key) const { return values_.count(key) > 0; }

void SqliteSettings::deleteKey(const std::string& key) {
    values_.erase(key);
    changed_.insert(key);
}

void SqliteSettings::deleteAll() {
    values_.clear();
    changed_.clear();
    clearAll_ = true;
}

bool SqliteSettings::save() {
    if (!db_) {
        error("settings: not saved, " + path_.string() + " could not be opened");
        return false;
    }
    if (!clearAll_ && changed_.empty()) return true;
    std::string why = writeChanges();
    if (!why.empty()) {
        error("settings: saving " + path_.string() + " failed (" + why + "); will retry on the next save");
        return false;
    }
    changed_.clear();
    clearAll_ = false;
    return true;
}

// Opens the file and loads it into values_; on failure leaves the store closed
// and empty, with the reason in why.
SqliteSettings::Opened SqliteSettings::open(std::string& why) {
    std::error_code ec;
    bool existed = std::filesystem::exists(path_, ec);
    if (!existed) {
        // Only the player may read their progress; SQLite would create 0644.
        int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? lastError(db_) : sqlite3_errstr(rc);
        close();
        return existed ? Opened::Damaged : Opened::CannotCreate;
    }
    sqlite3_busy_timeout(db_, 2000);

    // Everything is checked before anything is written: journal_mode rewrites
    // the header of a file that was left in WAL mode.
    bool fresh = false;
    why = quickCheck(db_);
    if (why.empty()) why = checkShape(db_, fresh);
    if (why.empty() && !fresh) why = loadRows();
    if (why.empty() && !(exec(db_, "PRAGMA synchronous=FULL") && exec(db_, "PRAGMA journal_mode=DELETE")))
        why = lastError(db_);
    if (why.empty()) return Opened::Ok;

    bool unavailable = isUnavailable(sqlite3_errcode(db_));
    close();
    values_.clear();
    return unavailable ? Opened::Unavailable : Opened::Damaged;
}

// Reads the rows of the settings table into values_, skipping (with a log
// line) those that are not a text key and a 32-bit integer value. Returns ""
// or SQLite's error.
std::string SqliteSettings::loadRows() {
    Statement rows(db_, "SELECT key, value FROM settings");
    if (!rows) return lastError(db_);
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        // The types first: reading a column as text or number converts it.
        bool keyIsText = sqlite3_column_type(rows.get(), 0) == SQLITE_TEXT;
        bool valueIsInteger = sqlite3_column_type(rows.get(), 1) == SQLITE_INTEGER;
        std::string key = columnText(rows.get(), 0);
        sqlite3_int64 value = sqlite3_column_int64(rows.get(), 1);
        bool valueFits = valueIsInteger && value >= std::numeric_limits<std::int32_t>::min() &&
                         value <= std::numeric_limits<std::int32_t>::max();
        if (keyIsText && valueFits) {
            values_[key] = static_cast<std::int32_t>(value);
        } else {
            error("settings: ignored the row \"" + key + "\" in " + path_.string() + ": " +
                  (keyIsText ? "its value is not a 32-bit integer" : "its key is not text"));
        }
    }
    return rc == SQLITE_DONE ? "" : lastError(db_);
}

// Renames the damaged file (and any journal beside it) to path.damaged-...;
// logs one line either way. Returns false when the file could not be moved.
bool SqliteSettings::moveAside(const std::string& why) {
    std::filesystem::path target = damagedName(path_);
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) {
        error("settings: " + path_.string() + " is damaged (" + why + ") and could not be moved to " +
              target.string() + " (" + ec.message() + "); settings will not be saved");
        return false;
    }
    // A journal left beside the old file would otherwise be played into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = path_.string() + suffix;
        if (std::filesystem::exists(std::filesystem::symlink_status(side, ec)))
            std::filesystem::rename(side, target.string() + suffix, ec);
    }
    setAside_ = target;
    error("settings: " + path_.string() + " is damaged (" + why + "); moved it to " + target.string() +
          " and started with empty settings");
    return true;
}

// Writes the pending changes in one transaction. Returns "" when it committed,
// else the reason, after rolling back.
std::string SqliteSettings::writeChanges() {
    if (!exec(db_, "BEGIN IMMEDIATE")) return lastError(db_);
    bool ok = exec(db_, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    if (ok && clearAll_) ok = exec(db_, "DELETE FROM settings");

    Statement put(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)");
    Statement erase(db_, "DELETE FROM settings WHERE key = ?1");
    ok = ok && put && erase;
    for (auto it = changed_.begin(); ok && it != changed_.end(); ++it) {
        const std::string& key = *it;
        auto value = values_.find(key);
        sqlite3_stmt* stmt = value != values_.end() ? put.get() : erase.get();
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value != values_.end()) sqlite3_bind_int(stmt, 2, value->second);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }

    if (ok) ok = exec(db_, "COMMIT");
    if (ok) return "";
    std::string why = lastError(db_);
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
    return why;
}

void SqliteSettings::close() {
    sqlite3_close(db_);
    db_ = nullptr;
}

void SqliteSettings::error(const std::string& text) const {
    if (log_) log_->error(text);
}

}  // namespace zo::engine
