#include "platform/Registry.h"

#include "platform/ProgramPaths.h"

#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Type codes as stored in the file; independent of the enum's order.
constexpr int kStoredString = 1;
constexpr int kStoredInteger = 2;
constexpr int kStoredBinary = 3;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

// Roots are rows of their own so that every key has a parent and UNIQUE(parent, fold) holds.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES keys(id),
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES (1, NULL, '', ''), (2, NULL, '', ''), (3, NULL, '', '');
)sql";

// A failure of SQLite or the file system; the public calls add the store path and the key.
struct StoreError {
    QString reason;
};

QString fold(const QString& name) {
    return name.toCaseFolded();
}

// UTF-16 little-endian, so that every QString comes back exactly, lone surrogates included.
QByteArray encodeString(const QString& s) {
    QByteArray out(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        out[2 * i] = static_cast<char>(u & 0xFF);
        out[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return out;
}

QString decodeString(const QByteArray& b) {
    QString out(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto lo = static_cast<unsigned char>(b.at(2 * i));
        const auto hi = static_cast<unsigned char>(b.at(2 * i + 1));
        out[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates the missing folders with 0700 whatever the umask: the store holds passwords.
void makeFolder(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw StoreError{QStringLiteral("%1 is not a folder").arg(folder)};
        return;
    }
    if (slash > 0)
        makeFolder(folder.left(slash));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw StoreError{QStringLiteral("cannot create folder %1: %2").arg(folder, errnoText())};
    ::chmod(native.constData(), 0700);
}

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    sqlite3* db() const { return db_; }
    const QString& path() const { return path_; }

    // Still the file at Path? A store removed or replaced behind our back gets a new connection.
    bool serves(const QString& path) const {
        if (!db_ || path != path_)
            return false;
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == dev_ &&
               st.st_ino == ino_;
    }

    void open(const QString& path);
    void close();
    void setWal();

    sqlite3_stmt* cached(const char* sql) {
        const auto it = stmts_.find(sql);
        return it == stmts_.end() ? nullptr : it->second;
    }
    void cache(const char* sql, sqlite3_stmt* s) { stmts_.emplace(sql, s); }

    // Call at once after the failing SQLite call: errno is read first.
    [[noreturn]] void raise() const {
        const int system = errno;
        if (!db_)
            throw StoreError{QStringLiteral("out of memory")};
        QString reason = QString::fromUtf8(sqlite3_errmsg(db_));
        // SQLite calls a file size limit or a quota only "disk I/O error". No harmless probe
        // leaves these errno values behind, so they name the cause.
        if ((sqlite3_errcode(db_) & 0xff) == SQLITE_IOERR &&
            (system == EFBIG || system == EDQUOT || system == ENOSPC || system == EIO))
            reason += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
        throw StoreError{reason};
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            raise();
    }

private:
    sqlite3* db_ = nullptr;
    QString path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    // Keyed by the address of the SQL literal: each call site has its own statement.
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

// One prepared statement in use; always reset afterwards so that no read snapshot stays open.
class Stmt {
public:
    Stmt(Connection& c, const char* sql) : c_(c) {
        s_ = c.cached(sql);
        if (s_ && !sqlite3_stmt_busy(s_))
            return;
        const bool keep = !s_; // a busy one is in use further up: take a private one
        s_ = nullptr;
        if (sqlite3_prepare_v3(c.db(), sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &s_, nullptr) !=
            SQLITE_OK)
            c.raise();
        if (keep)
            c.cache(sql, s_);
        else
            owned_ = true;
    }
    ~Stmt() {
        if (owned_) {
            sqlite3_finalize(s_);
        } else {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& reset() {
        sqlite3_reset(s_);
        return *this;
    }
    Stmt& bind(int i, qint64 v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& b) {
        // A null pointer would bind NULL, not an empty blob.
        check(b.isEmpty()
                  ? sqlite3_bind_zeroblob(s_, i, 0)
                  : sqlite3_bind_blob(s_, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT));
        return *this;
    }

    int tryStep() { return sqlite3_step(s_); }
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            c_.raise();
        return false;
    }
    void run() {
        while (step()) {
        }
    }

    qint64 int64(int col) const { return sqlite3_column_int64(s_, col); }
    bool isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(s_, col));
    }
    QByteArray blob(int col) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, col));
        const int n = sqlite3_column_bytes(s_, col);
        return p ? QByteArray(p, n) : QByteArray();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK)
            c_.raise();
    }

    Connection& c_;
    sqlite3_stmt* s_ = nullptr;
    bool owned_ = false;
};

// BEGIN IMMEDIATE takes the write lock up front, so that a waiting writer goes through the busy
// handler instead of failing at its first write with "database is locked".
// Inside a TRegistryUpdate of the thread it joins that one, which commits or rolls back for all.
class WriteTxn {
public:
    explicit WriteTxn(Connection& c) : c_(c), joined_(sqlite3_get_autocommit(c.db()) == 0) {
        if (!joined_)
            c.exec("BEGIN IMMEDIATE");
    }
    ~WriteTxn() {
        if (!done_ && !joined_)
            sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTxn(const WriteTxn&) = delete;
    WriteTxn& operator=(const WriteTxn&) = delete;
    void commit() {
        if (!joined_)
            c_.exec("COMMIT");
        done_ = true;
    }

private:
    Connection& c_;
    bool joined_;
    bool done_ = false;
};

void Connection::open(const QString& path) {
    close();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString folder = path.left(slash);
        makeFolder(folder);
        // Our own folder, possibly made earlier by a plain mkpath: nobody else needs to list it.
        const QByteArray nativeFolder = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(nativeFolder.constData(), &st) == 0 && (st.st_mode & 077) != 0)
            ::chmod(nativeFolder.constData(), st.st_mode & 0700);
    }

    // The file exists with 0600 before SQLite touches it; SQLite gives -wal and -shm the same mode.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError{QStringLiteral("cannot open the store: %1").arg(errnoText())};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        const QString why = errnoText();
        ::close(fd);
        throw StoreError{QStringLiteral("cannot set the store's permissions: %1").arg(why)};
    }
    ::close(fd);

    sqlite3* h = nullptr;
    const int rc =
        sqlite3_open_v2(native.constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_ = h;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    try {
        if (rc != SQLITE_OK)
            raise();
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        setWal();
        exec("PRAGMA foreign_keys = ON");
        qint64 version = 0;
        {
            Stmt v(*this, "PRAGMA user_version");
            if (v.step())
                version = v.int64(0);
        }
        if (version < kSchemaVersion) {
            WriteTxn txn(*this);
            exec(kSchema);
            exec(QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
            txn.commit();
        }
    } catch (...) {
        close();
        throw;
    }
}

// Turning a new file to WAL needs an exclusive lock, and SQLite answers BUSY at once rather than
// wait when two connections race for it; so wait here, with the bound of the busy handler. A file
// system without shared memory keeps the rollback journal, which is slower but just as safe.
void Connection::setWal() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        {
            Stmt wal(*this, "PRAGMA journal_mode = WAL");
            const int rc = wal.tryStep();
            if (rc == SQLITE_ROW)
                return;
            if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                raise();
        } // the reset releases our shared lock, so that the other side can finish
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, 10)));
    }
}

void Connection::close() {
    for (auto& [sql, s] : stmts_)
        sqlite3_finalize(s);
    stmts_.clear();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    path_.clear();
}

// The open connections of the process, kept between calls. SQLite connections must not be used
// by two threads at once, and separate ones let the busy handler arbitrate between threads as
// between processes: a call takes one for itself and hands it back, so a thread that comes and
// goes (a server thread per connection) finds the file open. No call keeps a read open, so the
// next read sees what another process wrote.
class TConnectionPool {
public:
    static TConnectionPool& Instance() {
        // Never destroyed, for threads still at work while the process ends; the idle
        // connections close at exit, which also ends the log file of the store.
        static auto* pool = new TConnectionPool;
        static const struct TCloser {
            ~TCloser() { pool->CloseIdle(); }
        } closer;
        return *pool;
    }

    std::unique_ptr<Connection> Take(const QString& path) {
        std::vector<std::unique_ptr<Connection>> stale; // closed outside the lock
        {
            std::lock_guard<std::mutex> lock(m_);
            while (!idle_.empty()) {
                std::unique_ptr<Connection> c = std::move(idle_.back());
                idle_.pop_back();
                // Still the file at Path? A store removed or replaced behind our back, or
                // another store, gets a new connection.
                if (c->serves(path))
                    return c;
                stale.push_back(std::move(c));
            }
        }
        stale.clear();
        auto c = std::make_unique<Connection>();
        c->open(path);
        return c;
    }

    void Give(std::unique_ptr<Connection> c) {
        std::lock_guard<std::mutex> lock(m_);
        if (idle_.size() < kMaxIdle)
            idle_.push_back(std::move(c));
    }

    void CloseIdle() {
        std::lock_guard<std::mutex> lock(m_);
        idle_.clear();
    }

private:
    static constexpr size_t kMaxIdle = 8; // more threads at once than that close theirs after use

    std::mutex m_;
    std::vector<std::unique_ptr<Connection>> idle_; // the last one given back on top
};

// The connection that a TRegistryUpdate of this thread holds from its start to its end, so that
// every call in between is part of its transaction.
struct TUpdateConnection {
    std::unique_ptr<Connection> c;
    QString path;
};
thread_local TUpdateConnection tUpdate;

// A connection for one call: the thread's update connection for its store, else one of the pool.
class TLease {
public:
    explicit TLease(const QString& path) {
        if (tUpdate.c && tUpdate.path == path)
            shared_ = tUpdate.c.get();
        else
            c_ = TConnectionPool::Instance().Take(path);
    }
    ~TLease() {
        if (c_)
            TConnectionPool::Instance().Give(std::move(c_));
    }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    Connection& connection() { return shared_ ? *shared_ : *c_; }

private:
    std::unique_ptr<Connection> c_;
    Connection* shared_ = nullptr;
};

const char* rootName(RootKey root) {
    switch (root) {
    case RootKey::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RootKey::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RootKey::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "?";
}

bool isRootId(qint64 id) {
    return id >= 1 && id <= 3;
}

bool keyAlive(Connection& c, qint64 id) {
    Stmt s(c, "SELECT 1 FROM keys WHERE id = ?1");
    s.bind(1, id);
    return s.step();
}

// One statement for the whole subtree: the parent reference is checked at its end, and no
// cascade recurses as deep as the tree. The values go by their own cascade.
void deleteTree(Connection& c, qint64 id) {
    Stmt s(c, "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
              "k.parent = sub.id) DELETE FROM keys WHERE id IN sub");
    s.bind(1, id).run();
}

qint64 insertKey(Connection& c, qint64 parent, const QString& name, const QString& folded) {
    Stmt s(c, "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)");
    s.bind(1, parent).bind(2, name).bind(3, folded).run();
    return sqlite3_last_insert_rowid(c.db());
}

// Copies the values and subkeys of From below To, each list in its stored order.
void copyTree(Connection& c, qint64 from, qint64 to) {
    {
        Stmt v(c, "INSERT INTO vals(key, name, fold, type, data) SELECT ?2, name, fold, type, data FROM vals "
                  "WHERE key = ?1 ORDER BY id");
        v.bind(1, from).bind(2, to).run();
    }
    struct Child {
        qint64 id;
        QString name, folded;
    };
    std::vector<Child> children;
    {
        Stmt k(c, "SELECT id, name, fold FROM keys WHERE parent = ?1 ORDER BY id");
        k.bind(1, from);
        while (k.step())
            children.push_back({k.int64(0), k.text(1), k.text(2)});
    }
    for (const Child& child : children)
        copyTree(c, child.id, insertKey(c, to, child.name, child.folded));
}

bool isAncestorOrSelf(Connection& c, qint64 ancestor, qint64 id) {
    Stmt up(c, "SELECT parent FROM keys WHERE id = ?1");
    while (id != 0) {
        if (id == ancestor)
            return true;
        up.reset().bind(1, id);
        id = up.step() && !up.isNull(0) ? up.int64(0) : 0;
    }
    return false;
}

} // namespace

struct TRegistry::Impl {
    RootKey root = RootKey::CurrentUser;
    qint64 key = 0;   // 0: no key open, the root is current
    QStringList path; // stored names of the open key
    bool readOnly = false;

    qint64 rootId() const { return static_cast<qint64>(root) + 1; }
    qint64 currentId() const { return key != 0 ? key : rootId(); }

    // Where a key argument starts and the names below that.
    struct Target {
        qint64 base;
        QStringList basePath;
        QStringList parts;
    };
    Target target(const QString& keyName) const {
        const bool absolute = keyName.startsWith(QLatin1Char('\\'));
        return {absolute ? rootId() : currentId(), absolute ? QStringList() : path,
                keyName.split(QLatin1Char('\\'), Qt::SkipEmptyParts)};
    }

    // As far as the keys exist.
    struct Walk {
        qint64 id;
        QStringList path;
        qsizetype found = 0;
        bool complete(const Target& t) const { return found == t.parts.size(); }
    };
    static Walk walk(Connection& c, const Target& t) {
        Walk w{t.base, t.basePath};
        Stmt s(c, "SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2");
        for (const QString& part : t.parts) {
            s.reset().bind(1, w.id).bind(2, fold(part));
            if (!s.step())
                break;
            w.id = s.int64(0);
            w.path << s.text(1);
            ++w.found;
        }
        return w;
    }
    static void createRest(Connection& c, const Target& t, Walk& w) {
        for (; w.found < t.parts.size(); ++w.found) {
            const QString& part = t.parts.at(w.found);
            w.id = insertKey(c, w.id, part, fold(part));
            w.path << part;
        }
    }

    // Walks to Key, creating what is missing in one transaction.
    static Walk walkCreating(Connection& c, const Target& t) {
        Walk w = walk(c, t);
        if (w.complete(t))
            return w;
        WriteTxn txn(c);
        w = walk(c, t); // another writer may have created some meanwhile
        createRest(c, t, w);
        txn.commit();
        return w;
    }

    QString keyText(const QStringList& names) const {
        QString s = QLatin1String(rootName(root));
        for (const QString& n : names)
            s += QLatin1Char('\\') + n;
        return s;
    }
    QString keyText() const { return keyText(path); }
    QString keyText(const QString& keyName) const {
        const Target t = target(keyName);
        return keyText(t.basePath + t.parts);
    }

    // Runs F on a connection of the store; store failures become ERegistryException naming the
    // store, the key and what was being done (Doing gives both, and is asked only then).
    template <class Doing, class F> auto run(Doing&& doing, F&& f) const {
        const QString store = TRegistry::StorePath();
        try {
            TLease lease(store);
            return f(lease.connection());
        } catch (const StoreError& e) {
            const auto [keyName, action] = doing();
            throw ERegistryException(QStringLiteral("Registry store %1, key %2: cannot %3: %4")
                                         .arg(store, keyName, action, e.reason)
                                         .toStdString());
        }
    }

    // The names that Sql (one parameter: the open key) lists, in its order.
    QStringList listNames(const char* sql, const char* action) const {
        return run(
            [&] {
                return std::pair{keyText(), QString::fromLatin1(action)};
            },
            [&](Connection& c) {
                Stmt s(c, sql);
                s.bind(1, currentId());
                QStringList names;
                while (s.step())
                    names << s.text(0);
                return names;
            });
    }

    void requireWritable(const QString& action) const {
        if (readOnly)
            throw ERegistryException(QStringLiteral("Registry key %1 is open read-only: cannot %2")
                                         .arg(keyText(), action)
                                         .toStdString());
    }

    // The key was removed meanwhile: changes would go nowhere.
    void requireAlive(Connection& c) const {
        if (!keyAlive(c, currentId()))
            throw StoreError{QStringLiteral("the key no longer exists")};
    }

    // After a removal: an open key that went with it is closed.
    void closeIfGone(Connection& c) {
        if (key != 0 && !keyAlive(c, key)) {
            key = 0;
            path.clear();
            readOnly = false;
        }
    }

    struct Found {
        bool exists = false;
        int type = 0;
        qint64 integer = 0;
        QByteArray bytes;
    };
    Found readValue(const QString& name) const {
        return run(
            [&] {
                return std::pair{keyText(), QStringLiteral("read value \"%1\"").arg(name)};
            },
            [&](Connection& c) {
                Stmt s(c, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
                s.bind(1, currentId()).bind(2, fold(name));
                Found f;
                if (s.step()) {
                    f.exists = true;
                    f.type = static_cast<int>(s.int64(0));
                    if (f.type == kStoredInteger)
                        f.integer = s.int64(1);
                    else
                        f.bytes = s.blob(1);
                }
                return f;
            });
    }

    [[noreturn]] void raiseValue(const QString& name, const char* problem) const {
        throw ERegistryException(QStringLiteral("Registry key %1: value \"%2\" %3")
                                     .arg(keyText(), name, QLatin1String(problem))
                                     .toStdString());
    }

    Found readTyped(const QString& name, int type, const char* typeName, bool missingRaises) const {
        Found f = readValue(name);
        if (!f.exists) {
            if (missingRaises)
                raiseValue(name, "is missing");
            return f;
        }
        if (f.type != type)
            raiseValue(name, typeName);
        return f;
    }

    // An existing target is left alone, never merged into, as the callers have always had it.
    bool move(Connection& c, const Target& from, const Target& to, bool deleteOld) {
        WriteTxn txn(c);
        const Walk src = walk(c, from);
        if (!src.complete(from))
            return false;
        if (isRootId(src.id))
            throw StoreError{QStringLiteral("a root cannot be moved")};
        Walk dst = walk(c, to);
        if (dst.complete(to))
            return false;
        if (isAncestorOrSelf(c, src.id, dst.id))
            throw StoreError{QStringLiteral("the target lies inside the key")};
        createRest(c, to, dst);
        copyTree(c, src.id, dst.id);
        if (deleteOld)
            deleteTree(c, src.id);
        txn.commit();
        closeIfGone(c);
        return true;
    }

    void writeValue(const QString& name, int type, qint64 integer, const QByteArray& bytes) {
        const QString action = QStringLiteral("write value \"%1\"").arg(name);
        requireWritable(action);
        run(
            [&] {
                return std::pair{keyText(), action};
            },
            [&](Connection& c) {
                WriteTxn txn(c);
                requireAlive(c);
                Stmt s(c, "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
                s.bind(1, currentId()).bind(2, name).bind(3, fold(name)).bind(4, type);
                if (type == kStoredInteger)
                    s.bind(5, integer);
                else
                    s.bindBlob(5, bytes);
                s.run();
                txn.commit();
            });
    }
};

TRegistry::TRegistry(RootKey root) : d(std::make_unique<Impl>()) {
    d->root = root;
}

TRegistry::~TRegistry() = default;

RootKey TRegistry::rootKey() const {
    return d->root;
}

void TRegistry::setRootKey(RootKey root) {
    CloseKey();
    d->root = root;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const Impl::Target t = d->target(key);
    const Impl::Walk w = d->run(
        [&] {
            return std::pair{d->keyText(key), QStringLiteral("open the key")};
        },
        [&](Connection& c) { return canCreate ? Impl::walkCreating(c, t) : Impl::walk(c, t); });
    if (!w.complete(t))
        return false;
    d->key = isRootId(w.id) ? 0 : w.id;
    d->path = w.path;
    d->readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    if (!OpenKey(key, false))
        return false;
    d->readOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    d->key = 0;
    d->path.clear();
    d->readOnly = false;
}

QString TRegistry::CurrentPath() const {
    return d->path.join(QLatin1Char('\\'));
}

bool TRegistry::KeyExists(const QString& key) const {
    const Impl::Target t = d->target(key);
    return d->run(
        [&] {
            return std::pair{d->keyText(key), QStringLiteral("look the key up")};
        },
        [&](Connection& c) { return Impl::walk(c, t).complete(t); });
}

bool TRegistry::CreateKey(const QString& key) {
    d->requireWritable(QStringLiteral("create key %1").arg(key));
    const Impl::Target t = d->target(key);
    return d->run(
        [&] {
            return std::pair{d->keyText(key), QStringLiteral("create the key")};
        },
        [&](Connection& c) { return Impl::walkCreating(c, t).complete(t); });
}

bool TRegistry::DeleteKey(const QString& key) {
    d->requireWritable(QStringLiteral("delete key %1").arg(key));
    const Impl::Target t = d->target(key);
    if (t.parts.isEmpty())
        return false; // names no key; never the open key or a root by accident
    return d->run(
        [&] {
            return std::pair{d->keyText(key), QStringLiteral("delete the key")};
        },
        [&](Connection& c) {
            WriteTxn txn(c);
            const Impl::Walk w = Impl::walk(c, t);
            if (!w.complete(t))
                return false;
            deleteTree(c, w.id);
            txn.commit();
            d->closeIfGone(c);
            return true;
        });
}

bool TRegistry::MoveKey(const QString& oldName, const QString& newName, bool deleteOld) {
    d->requireWritable(QStringLiteral("move key %1").arg(oldName));
    return d->run(
        [&] {
            return std::pair{d->keyText(oldName),
                             QStringLiteral("move the key to %1").arg(d->keyText(newName))};
        },
        [&](Connection& c) { return d->move(c, d->target(oldName), d->target(newName), deleteOld); });
}

QStringList TRegistry::GetKeyNames() const {
    return d->listNames("SELECT name FROM keys WHERE parent = ?1 ORDER BY id", "list the subkeys");
}

QStringList TRegistry::GetValueNames() const {
    return d->listNames("SELECT name FROM vals WHERE key = ?1 ORDER BY id", "list the values");
}

bool TRegistry::ValueExists(const QString& name) const {
    return d->readValue(name).exists;
}

RegDataType TRegistry::GetDataType(const QString& name) const {
    const Impl::Found f = d->readValue(name);
    if (!f.exists)
        return RegDataType::Unknown;
    switch (f.type) {
    case kStoredString:
        return RegDataType::String;
    case kStoredInteger:
        return RegDataType::Integer;
    case kStoredBinary:
        return RegDataType::Binary;
    default:
        return RegDataType::Unknown;
    }
}

bool TRegistry::DeleteValue(const QString& name) {
    const QString action = QStringLiteral("delete value \"%1\"").arg(name);
    d->requireWritable(action);
    return d->run(
        [&] {
            return std::pair{d->keyText(), action};
        },
        [&](Connection& c) {
            WriteTxn txn(c);
            Stmt s(c, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
            s.bind(1, d->currentId()).bind(2, fold(name)).run();
            const bool deleted = sqlite3_changes(c.db()) > 0;
            txn.commit();
            return deleted;
        });
}

QString TRegistry::ReadString(const QString& name) const {
    return decodeString(d->readTyped(name, kStoredString, "is not a string", false).bytes);
}

int TRegistry::ReadInteger(const QString& name) const {
    return static_cast<int>(d->readTyped(name, kStoredInteger, "is not an integer", true).integer);
}

bool TRegistry::ReadBool(const QString& name) const {
    return d->readTyped(name, kStoredInteger, "is not an integer", true).integer != 0;
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
    return d->readTyped(name, kStoredBinary, "is not binary data", false).bytes;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    d->writeValue(name, kStoredString, 0, encodeString(value));
}

void TRegistry::WriteInteger(const QString& name, int value) {
    d->writeValue(name, kStoredInteger, value, {});
}

void TRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
    d->writeValue(name, kStoredBinary, 0, value);
}

TRegistryUpdate::TRegistryUpdate() {
    if (tUpdate.c)
        return; // an outer update of this thread commits
    const QString store = TRegistry::StorePath();
    try {
        std::unique_ptr<Connection> c = TConnectionPool::Instance().Take(store);
        c->exec("BEGIN IMMEDIATE");
        tUpdate = {std::move(c), store};
        outer_ = true;
    } catch (const StoreError& e) {
        throw ERegistryException(QStringLiteral("Registry store %1: cannot begin an update: %2")
                                     .arg(store, e.reason)
                                     .toStdString());
    }
}

TRegistryUpdate::~TRegistryUpdate() {
    if (!outer_)
        return;
    std::unique_ptr<Connection> c = std::move(tUpdate.c);
    tUpdate = {};
    if (!done_)
        sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    // Handed back only without an open transaction, so that no other call joins a stale one.
    if (sqlite3_get_autocommit(c->db()) != 0)
        TConnectionPool::Instance().Give(std::move(c));
}

void TRegistryUpdate::Commit() {
    if (!outer_ || done_)
        return;
    try {
        tUpdate.c->exec("COMMIT");
        done_ = true;
    } catch (const StoreError& e) {
        throw ERegistryException(QStringLiteral("Registry store %1: cannot commit an update: %2")
                                     .arg(tUpdate.path, e.reason)
                                     .toStdString());
    }
}

QString TRegistry::StorePath() {
    return ConfigFolder() + QStringLiteral("/Kestrix/registry.db");
}

} // namespace kx
