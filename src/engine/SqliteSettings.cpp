// SqliteSettings.cpp - stored settings kept in an SQLite file.
//
// The file holds one table, settings(key TEXT PRIMARY KEY, value INTEGER NOT
// NULL). Everything is read into a hash map at open; save() writes only the
// keys that changed since the last save, in one transaction that first reads
// what the file holds now: another copy of the game may have saved since, and
// its records and counts must not be lost (see SettingsValues).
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
// cannot read, that fails PRAGMA integrity_check, or whose settings table has
// the wrong shape is moved aside whole and the store starts empty.
// integrity_check, unlike quick_check, also finds an index that disagrees
// with its table (a key that can no longer be found); the store is a few
// pages, so the full check costs little at open.
//
// Permissions: a file this process may not read, or may not write (or whose
// folder it may not write, where the journal goes), is not damaged. It is
// left as it is; a readable one is loaded, and the game plays on without
// saving.
#include "engine/SqliteSettings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// "" when PRAGMA integrity_check passes, else its first finding.
std::string integrityCheck(sqlite3* db) {
    Statement check(db, "PRAGMA integrity_check(1)");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return lastError(db);
    std::string verdict = columnText(check.get(), 0);
    return verdict == "ok" ? "" : "integrity_check: " + verdict;
}

bool isPermission(int err) { return err == EACCES || err == EPERM || err == EROFS; }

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
        cannotSave("settings: cannot use " + path_.string() + " now (" + why +
                   "); starting with empty settings that will not be saved");
        return;
    case Opened::Denied:
        cannotSave("settings: may not read " + path_.string() + " (" + why +
                   "); starting with empty settings that will not be saved, the file is left as it is");
        return;
    case Opened::ReadOnly:
        cannotSave("settings: may not write " + path_.string() + " (" + why +
                   "); progress is loaded but will not be saved");
        return;
    case Opened::CannotCreate:
        cannotSave("settings: cannot create " + path_.string() + " (" + why + "); settings will not be saved");
        return;
    case Opened::Damaged:
        break;
    }
    if (!moveAside(why)) return;
    if (open(why) != Opened::Ok)
        cannotSave("settings: cannot create a fresh " + path_.string() + " (" + why + "); settings will not be saved");
}

SqliteSettings::~SqliteSettings() { close(); }

std::int32_t SqliteSettings::getInt(const std::string& key, std::int32_t def) const { return values_.get(key, def); }

void SqliteSettings::setInt(const std::string& key, std::int32_t value) { values_.set(key, value); }

bool SqliteSettings::hasKey(const std::string& key) const { return values_.has(key); }

void SqliteSettings::deleteKey(const std::string& key) { values_.erase(key); }

void SqliteSettings::deleteAll() { values_.clear(); }

bool SqliteSettings::save() {
    if (!db_) {
        error("settings: not saved, " + path_.string() + " " + noFile_);
        return false;
    }
    if (!values_.pending()) return true;
    SettingsMap merged;
    std::string why = writeChanges(&merged);
    if (!why.empty()) {
        problem_ = "settings: saving " + path_.string() + " failed (" + why + "); will retry on the next save";
        error(problem_);
        return false;
    }
    values_.saved(merged);
    problem_.clear();
    return true;
}

// Opens the file and loads it into values_; on failure leaves the store closed
// and empty, with the reason in why.
SqliteSettings::Opened SqliteSettings::open(std::string& why) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT) {
            why = std::strerror(err);
            return isPermission(err) ? Opened::Denied : Opened::CannotCreate;
        }
        // Only the player may read their progress; SQLite would create 0644.
        int fd = ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return Opened::CannotCreate;
        }
        if (fd >= 0) ::close(fd);
        return openSqlite(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why);
    }
    // What this process may do with it decides how it is opened; SQLite would
    // report a file it may not read as one it cannot understand.
    if (S_ISREG(st.st_mode)) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        const int writeErr = fd < 0 ? errno : 0;
        if (fd >= 0) ::close(fd);
        const std::string folder = path_.parent_path().empty() ? "." : path_.parent_path().string();
        const bool folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
        const int folderErr = folderWritable ? 0 : errno;
        if (isPermission(writeErr) || (!folderWritable && isPermission(folderErr))) {
            fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                why = std::strerror(errno);
                return Opened::Denied;
            }
            ::close(fd);
            Opened opened = openSqlite(SQLITE_OPEN_READONLY, why);
            if (opened != Opened::Ok) return opened;
            close();  // loaded; nothing can be written through it
            noFile_ = "is read-only";
            why = writeErr ? std::strerror(writeErr)
                           : "its folder " + folder + " is read-only: " + std::strerror(folderErr);
            return Opened::ReadOnly;
        }
    }
    return openSqlite(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why);
}

// Opens the existing file with these flags, checks it and loads its rows.
SqliteSettings::Opened SqliteSettings::openSqlite(int flags, std::string& why) {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? lastError(db_) : sqlite3_errstr(rc);
        const bool unavailable = isUnavailable(db_ ? sqlite3_errcode(db_) : rc);
        close();
        return unavailable ? Opened::Unavailable : Opened::Damaged;
    }
    sqlite3_busy_timeout(db_, 2000);

    // Everything is checked before anything is written: journal_mode rewrites
    // the header of a file that was left in WAL mode.
    bool fresh = false;
    SettingsMap rows;
    why = integrityCheck(db_);
    if (why.empty()) why = checkShape(db_, fresh);
    if (why.empty() && !fresh) why = readRows(&rows, true);
    if (why.empty() && (flags & SQLITE_OPEN_READWRITE) &&
        !(exec(db_, "PRAGMA synchronous=FULL") && exec(db_, "PRAGMA journal_mode=DELETE")))
        why = lastError(db_);
    if (why.empty()) {
        values_.load(std::move(rows));
        return Opened::Ok;
    }

    bool unavailable = isUnavailable(sqlite3_errcode(db_));
    close();
    values_.load({});
    return unavailable ? Opened::Unavailable : Opened::Damaged;
}

// Reads the rows of the settings table into out, skipping those that are not
// a text key and a 32-bit integer value (with a log line when report is set).
// Returns "" or SQLite's error.
std::string SqliteSettings::readRows(SettingsMap* out, bool report) {
    out->clear();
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
            (*out)[key] = static_cast<std::int32_t>(value);
        } else if (report) {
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
        cannotSave("settings: " + path_.string() + " is damaged (" + why + ") and could not be moved to " +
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

// Merges the pending changes into what the file holds now, in one
// transaction; merged receives the file's content after it. Returns "" when
// it committed, else the reason, after rolling back.
std::string SqliteSettings::writeChanges(SettingsMap* merged) {
    // IMMEDIATE takes the write lock before the read, so no other copy can
    // save between what this one reads and what it writes.
    if (!exec(db_, "BEGIN IMMEDIATE")) return lastError(db_);
    bool ok = exec(db_, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    SettingsMap stored;
    if (ok) ok = readRows(&stored, false).empty();
    std::vector<SettingsValues::Write> writes;
    if (ok) *merged = values_.merged(stored, &writes);
    if (ok && values_.clearsAll()) ok = exec(db_, "DELETE FROM settings");

    Statement put(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)");
    Statement erase(db_, "DELETE FROM settings WHERE key = ?1");
    ok = ok && put && erase;
    for (auto it = writes.begin(); ok && it != writes.end(); ++it) {
        sqlite3_stmt* stmt = it->value ? put.get() : erase.get();
        sqlite3_bind_text(stmt, 1, it->key.data(), static_cast<int>(it->key.size()), SQLITE_STATIC);
        if (it->value) sqlite3_bind_int(stmt, 2, *it->value);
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

// The store will not save: says why, once, and keeps it for saveProblem().
void SqliteSettings::cannotSave(const std::string& text) {
    problem_ = text;
    if (noFile_.empty()) noFile_ = "could not be opened";
    error(text);
}

}  // namespace zo::engine
