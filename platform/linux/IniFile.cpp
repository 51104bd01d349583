#include "platform/IniFile.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Windows-1252 0x80-0x9F; the five undefined bytes map to the same code points, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The result is a view into the caller's text, which must outlive it. Text of blanks alone gives
// an empty view.
QStringView trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// The lookup form of a name given by a caller. The indexes fold names that parse or WriteString
// has already trimmed, so both sides agree.
QString fold(QStringView name) {
    return trimBlanks(name).toString().toCaseFolded();
}

// The size test keeps a lone quote from counting as both the opening and the closing one.
bool isQuoted(QStringView s) {
    return s.size() >= 2 && s.front() == u'"' && s.back() == u'"';
}

// Blanks outside the quotes go, those inside stay, and one pair of quotes is removed at most.
QString decodeValue(QStringView raw) {
    const QStringView v = trimBlanks(raw);
    return (isQuoted(v) ? v.sliced(1, v.size() - 2) : v).toString();
}

// Quotes keep blanks at the ends, and keep a quoted value from losing its own quotes on read.
QString encodeValue(const QString& v) {
    if (v.isEmpty())
        return v;
    // A value that is itself quoted, "x", is stored as ""x"", and decodeValue takes off the outer
    // pair again.
    if (isBlank(v.front()) || isBlank(v.back()) || isQuoted(v))
        return u'"' + v + u'"';
    return v;
}

bool hasLineBreak(QStringView s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// The text is what gets saved, key and value are what gets read, so a change has to set text and
// value together.
struct Line {
    QString text; // as read, or as rewritten
    QString key;  // trimmed key name; empty for anything but a key line
    QString value;
};

struct Section {
    QString name;             // trimmed, as in the header; the preamble has none
    std::vector<Line> lines;  // the header line first (except in the preamble)
    QHash<QString, int> keys; // folded key name -> index of its first line

    void reindex() {
        keys.clear();
        for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
            if (!lines[i].key.isEmpty())
                keys.insert(lines[i].key.toCaseFolded(), i);
        }
    }
    // Expects a name that is already folded; -1 means no such key.
    int find(const QString& folded) const { return keys.value(folded, -1); }
};

// Tells whether the file is still the one last seen: a replaced file shows another inode, one
// edited in place another size or modification time.
struct FileStamp {
    enum class State { Unknown, Missing, Present } state = State::Unknown;
    dev_t dev{};
    ino_t ino{};
    off_t size{};
    timespec mtime{};

    static FileStamp of(const struct stat& st) {
        FileStamp s;
        s.state = State::Present;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        return s;
    }
    // Unknown never matches, so a file we could not look at is read again next time.
    bool sameAs(const FileStamp& o) const {
        if (state != o.state || state == State::Unknown)
            return false;
        return state == State::Missing ||
               (dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                mtime.tv_nsec == o.mtime.tv_nsec);
    }
};

// ENOTDIR means that a part of the path is not a folder, so the file cannot exist either. Other
// errors, such as a refused access, do not count as missing.
bool isMissingError(int err) {
    return err == ENOENT || err == ENOTDIR;
}

FileStamp statPath(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return FileStamp::of(st);
    FileStamp s;
    if (isMissingError(errno))
        s.state = FileStamp::State::Missing;
    return s;
}

std::string message(const QString& text) {
    return text.toStdString();
}

} // namespace

QString DecodeTextBytes(const QByteArray& bytes) {
    QByteArrayView b(bytes);
    // The BOM must go first, or it would become part of the first line and hide a section header
    // there.
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.sliced(3);
    if (b.isValidUtf8())
        return QString::fromUtf8(b);
    // One byte becomes one UTF-16 unit, so the length is known beforehand. Byte 0x80 takes table
    // entry 0, U+20AC; byte 0xE9 lies outside the table's range and becomes U+00E9.
    QString out(b.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char ch : b) {
        // char may be signed, and a negative value would miss the range test and spoil the
        // conversion.
        const auto u = static_cast<unsigned char>(ch);
        *p++ = QChar(u >= 0x80 && u <= 0x9F ? kCp1252High[u - 0x80] : char16_t(u));
    }
    return out;
}

struct TCustomIniFile::Impl {
    QString fileName;
    QByteArray nativeName;
    std::vector<Section> sections;    // [0] holds the lines before the first header
    QHash<QString, int> sectionIndex; // folded name -> index of its first section
    FileStamp stamp;
    bool loaded = false;
    bool modified = false;
    QString readError; // set when the file exists but could not be read

    explicit Impl(const QString& name) : fileName(name), nativeName(QFile::encodeName(name)) { clear(); }

    void clear() {
        sections.clear();
        sections.emplace_back();
        sectionIndex.clear();
    }

    // Backwards for the same reason as in Section::reindex. The preamble at 0 is left out, so no
    // lookup by name reaches it.
    void reindexSections() {
        sectionIndex.clear();
        for (int i = static_cast<int>(sections.size()) - 1; i >= 1; --i)
            sectionIndex.insert(sections[i].name.toCaseFolded(), i);
    }

    Section* find(const QString& section) {
        const int i = sectionIndex.value(fold(section), -1);
        return i < 0 ? nullptr : &sections[i];
    }
    const Section* find(const QString& section) const { return const_cast<Impl*>(this)->find(section); }

    const Line* findKey(const QString& section, const QString& ident) const {
        const Section* s = find(section);
        if (!s)
            return nullptr;
        const int i = s->find(fold(ident));
        return i < 0 ? nullptr : &s->lines[i];
    }

    void parse(const QString& text) {
        clear();
        Section* current = &sections.front();
        auto addLine = [&](QStringView raw) {
            Line line{raw.toString(), {}, {}};
            const QStringView t = trimBlanks(raw);
            if (t.startsWith(u'[')) {
                const qsizetype close = t.indexOf(u']');
                // A line with "[" but no "]" falls through and is kept as an ordinary line without
                // a key.
                if (close > 0) {
                    sections.emplace_back();
                    // Taken anew because emplace_back may move the sections and leave the old
                    // pointer dangling.
                    current = &sections.back();
                    current->name = trimBlanks(t.sliced(1, close - 1)).toString();
                    current->lines.push_back(std::move(line));
                    return;
                }
            } else if (current != &sections.front() && !t.startsWith(u';') && !t.startsWith(u'#')) {
                const qsizetype eq = t.indexOf(u'=');
                // The first "=" splits the line: "a=b=c" is key "a" with value "b=c". A line that
                // starts with "=" has no name and stays text.
                if (eq > 0) {
                    line.key = trimBlanks(t.first(eq)).toString();
                    line.value = decodeValue(t.sliced(eq + 1));
                }
            }
            current->lines.push_back(std::move(line));
        };
        // CR LF, LF and CR all end a line; a last line without an end still counts.
        const QStringView all(text);
        // For "a", CR, LF, "b" the CR at 1 ends the line "a", the LF is skipped and start becomes
        // 3; "b" is added after the loop.
        qsizetype start = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QChar c = all[i];
            if (c != u'\r' && c != u'\n')
                continue;
            addLine(all.sliced(start, i - start));
            if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        if (start < all.size())
            addLine(all.sliced(start));
        for (Section& s : sections)
            s.reindex();
        reindexSections();
    }

    // Each line gets CR LF, the last one too, so the first save also converts a file that had
    // other line ends or was Windows-1252.
    QByteArray serialize() const {
        QString text;
        for (const Section& s : sections) {
            for (const Line& l : s.lines) {
                text += l.text;
                text += u"\r\n";
            }
        }
        return text.toUtf8();
    }

    // Sections without lines are passed over, such as the preamble of a file that begins with a
    // header.
    bool endsWithBlankLine() const {
        for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
            if (!s->lines.empty())
                return trimBlanks(s->lines.back().text).isEmpty();
        }
        return true; // an empty file needs no separating line either
    }

    // The stamp is taken from the open file, so that it belongs to the bytes read even when the
    // file is replaced meanwhile.
    void load() {
        clear();
        loaded = true;
        modified = false;
        readError.clear();
        // The stamp stays Unknown until the read has succeeded, so ChangedOnDisk keeps answering
        // true after a failure.
        stamp = FileStamp();
        const int fd = ::open(nativeName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A missing file is an empty model and no error, so that a save can create it.
            if (isMissingError(errno))
                stamp.state = FileStamp::State::Missing;
            else
                readError = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        QByteArray bytes;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            readError = QString::fromLocal8Bit(std::strerror(errno));
        } else if (!S_ISREG(st.st_mode)) {
            readError = QStringLiteral("not a regular file");
        } else {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) {
                    bytes.append(buf, n);
                } else if (n == 0) {
                    break;
                } else if (errno != EINTR) {
                    readError = QString::fromLocal8Bit(std::strerror(errno));
                    break;
                }
            }
        }
        ::close(fd);
        // Bytes read before an error are dropped. The model stays empty, and readError keeps save
        // from replacing the file with it.
        if (!readError.isEmpty())
            return;
        // The status was taken before the first read, so a write that came during the reading
        // shows as a difference at the next check.
        stamp = FileStamp::of(st);
        parse(DecodeTextBytes(bytes));
    }

    void save() {
        if (!readError.isEmpty()) {
            throw EIniFileException(message(
                QStringLiteral("Cannot save %1: the file could not be read (%2), so it is not replaced")
                    .arg(fileName, readError)));
        }
        const auto fail = [this](const QString& reason) {
            return EIniFileException(message(QStringLiteral("Cannot save %1: %2").arg(fileName, reason)));
        };
        // QSaveFile writes a temporary file beside the old one, syncs it and renames it over the
        // old one, keeping its permission bits; on any failure the old file is untouched.
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            throw fail(f.errorString());
        const QByteArray bytes = serialize();
        errno = 0;
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            // A failed flush can leave Qt's text at "Unknown error"; errno has the system's reason.
            const int error = errno;
            const QString reason =
                error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : f.errorString();
            f.cancelWriting();
            throw fail(reason);
        }
        // Taken before the rename (which leaves size and mtime alone), so a replace by someone
        // else right after ours is not mistaken for our own file.
        struct stat st {};
        const bool haveStat = ::fstat(f.handle(), &st) == 0;
        if (!f.commit())
            throw fail(f.errorString());
        stamp = haveStat ? FileStamp::of(st) : FileStamp();
        modified = false;
    }
};

// Reads nothing: loaded is still false, which makes ChangedOnDisk true at the first access.
TCustomIniFile::TCustomIniFile(const QString& fileName) : d(std::make_unique<Impl>(fileName)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TCustomIniFile::~TCustomIniFile() = default;

const QString& TCustomIniFile::FileName() const {
    return d->fileName;
}

QString TCustomIniFile::ReadString(const QString& section, const QString& ident,
                                   const QString& defaultValue) const {
    Prepare();
    const Line* l = d->findKey(section, ident);
    return l ? l->value : defaultValue;
}

namespace {

// Gives -1 for a character that is no digit of the base: "a" is worth 10, which base 16 accepts
// and base 10 refuses.
int digitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    return v < base ? v : -1;
}

// Sets out on success only. "0x1F" runs through 1 and 1 * 16 + 15 = 31; "12a" fails at the "a".
bool parseInteger(QStringView text, int& out) {
    QStringView t = trimBlanks(text);
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.sliced(1);
    }
    if (t.isEmpty())
        return false;
    // "0x" without digits does not count as hex and then fails at the "x".
    const bool hex = t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X');
    if (hex)
        t = t.sliced(2);
    const int base = hex ? 16 : 10;
    // Hex is taken as 32 bits, so "0xFFFFFFFF" is -1 as on Windows; decimal must fit an int.
    const qint64 limit = hex ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    qint64 v = 0;
    for (const QChar c : t) {
        const int digit = digitValue(c.unicode(), base);
        if (digit < 0)
            return false;
        // Tested against the limit after each digit, so v stays far within 64 bits however long
        // the text is.
        v = v * base + digit;
        if (v > limit)
            return false;
    }
    if (hex)
        v = static_cast<qint32>(static_cast<quint32>(v));
    out = static_cast<int>(negative ? -v : v);
    return true;
}

} // namespace

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    Prepare();
    const Line* l = d->findKey(section, ident);
    int v = 0;
    // A key that is present but holds no number gives the default too.
    return l && parseInteger(l->value, v) ? v : defaultValue;
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    Prepare();
    const Line* l = d->findKey(section, ident);
    int v = 0;
    // Words such as "true" are no integers and give the default.
    return l && parseInteger(l->value, v) ? v != 0 : defaultValue;
}

void TCustomIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const QString sec = trimBlanks(section).toString();
    const QString key = trimBlanks(ident).toString();
    const auto refuse = [&](const QString& why) {
        return EIniFileException(
            message(QStringLiteral("Cannot write [%1] %2 to %3: %4").arg(sec, key, d->fileName, why)));
    };
    // The names and the value are tested before the model is touched, so a refused write changes
    // neither model nor file.
    if (hasLineBreak(value))
        throw refuse(QStringLiteral("the value contains a line break"));
    if (hasLineBreak(sec) || sec.contains(u']'))
        throw refuse(QStringLiteral("a section name cannot contain \"]\" or a line break"));
    // Such a name would read back as a comment, a header or another key.
    if (key.isEmpty() || hasLineBreak(key) || key.contains(u'=') || key.startsWith(u';') ||
        key.startsWith(u'#') || key.startsWith(u'['))
        throw refuse(QStringLiteral("not a valid key name"));

    Prepare();
    Line line{key + u'=' + encodeValue(value), key, value};
    if (Section* s = d->find(sec)) {
        const int i = s->find(key.toCaseFolded());
        if (i >= 0) {
            Line& old = s->lines[i];
            // An equal value ends here without Changed, so the file is not written and the line
            // keeps its form.
            if (old.value == value)
                return;
            // The key keeps the spelling it has in the file, not the caller's; blanks around the
            // "=" are lost.
            old.text = old.key + u'=' + encodeValue(value);
            old.value = value;
        } else {
            // After the last key line; in a section without keys, before its trailing blank lines.
            auto pos = s->lines.size();
            // Lines without a key are stepped over backwards, and pos > 1 protects the header at
            // 0. With header, "a=1", a comment and a blank line, pos goes from 4 to 2: the new key
            // lands right after "a=1".
            while (pos > 1 && s->lines[pos - 1].key.isEmpty())
                --pos;
            if (pos == 1) {
                // No key was found, so the search starts again from the end and passes blank lines
                // alone: with header, comment and blank line, pos goes from 3 to 2, after the
                // comment.
                pos = s->lines.size();
                while (pos > 1 && trimBlanks(s->lines[pos - 1].text).isEmpty())
                    --pos;
            }
            s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
            s->reindex();
        }
    } else {
        // The separating line joins the section before; it has no key, so that section's index
        // stays right.
        if (!d->endsWithBlankLine())
            d->sections.back().lines.push_back(Line{});
        Section added;
        added.name = sec;
        added.lines.push_back(Line{u'[' + sec + u']', {}, {}});
        added.lines.push_back(std::move(line));
        added.reindex();
        d->sections.push_back(std::move(added));
        // One entry is enough here: the section is appended, which moves no other, and the lookup
        // above found none of this name.
        d->sectionIndex.insert(sec.toCaseFolded(), static_cast<int>(d->sections.size()) - 1);
    }
    Changed();
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomIniFile::SectionExists(const QString& section) const {
    Prepare();
    return d->find(section) != nullptr;
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident) const {
    Prepare();
    return d->findKey(section, ident) != nullptr;
}

QStringList TCustomIniFile::ReadSections() const {
    Prepare();
    QStringList out;
    for (int i = 1; i < static_cast<int>(d->sections.size()); ++i) {
        const Section& s = d->sections[i];
        // A later section of the same name is not the one the index points to: with [A], [b], [a]
        // at 1 to 3, "a" leads to 1 and the third is left out.
        if (d->sectionIndex.value(s.name.toCaseFolded()) == i)
            out.append(s.name);
    }
    return out;
}

QStringList TCustomIniFile::ReadSection(const QString& section) const {
    Prepare();
    QStringList out;
    if (const Section* s = d->find(section)) {
        for (int i = 0; i < static_cast<int>(s->lines.size()); ++i) {
            const Line& l = s->lines[i];
            // A repeated key is dropped in the same way, by asking whether the index names this
            // very line.
            if (!l.key.isEmpty() && s->find(l.key.toCaseFolded()) == i)
                out.append(l.key);
        }
    }
    return out;
}

QStringList TCustomIniFile::ReadSectionValues(const QString& section) const {
    Prepare();
    QStringList out;
    if (const Section* s = d->find(section)) {
        // Repeated keys are listed here as well, unlike in ReadSection, and values come without
        // their enclosing quotes.
        for (const Line& l : s->lines) {
            if (!l.key.isEmpty())
                out.append(l.key + u'=' + l.value);
        }
    }
    return out;
}

void TCustomIniFile::EraseSection(const QString& section) {
    Prepare();
    const QString folded = fold(section);
    if (!d->sectionIndex.contains(folded))
        return;
    auto& all = d->sections;
    // Starts after the preamble, whose name is empty and would match an empty section name.
    all.erase(std::remove_if(all.begin() + 1, all.end(),
                             [&](const Section& s) { return s.name.toCaseFolded() == folded; }),
              all.end());
    d->reindexSections();
    Changed();
}

void TCustomIniFile::DeleteKey(const QString& section, const QString& ident) {
    Prepare();
    Section* s = d->find(section);
    const int i = s ? s->find(fold(ident)) : -1;
    if (i < 0)
        return;
    // Removes the first line of the key. If the section holds the key again further down, that
    // line becomes the one found after reindexing.
    s->lines.erase(s->lines.begin() + i);
    s->reindex();
    Changed();
}

void TCustomIniFile::Save() {
    d->save();
}

void TCustomIniFile::Reload() {
    d->load();
}

bool TCustomIniFile::ChangedOnDisk() const {
    return !d->loaded || !statPath(d->nativeName).sameAs(d->stamp);
}

TIniFile::TIniFile(const QString& fileName) : TCustomIniFile(fileName) {}

void TIniFile::UpdateFile() {}

// A reload replaces the whole model, so pointers into it must be fetched after this call. It goes
// through d because Reload is not const.
void TIniFile::Prepare() const {
    if (ChangedOnDisk())
        d->load();
}

void TIniFile::Changed() {
    try {
        Save();
    } catch (...) {
        // The change is not in the file, so it must not stay in the model either.
        Reload();
        // Passes on the failure of the save, once the model matches the file again.
        throw;
    }
}

TMemIniFile::TMemIniFile(const QString& fileName) : TCustomIniFile(fileName) {
    // The one read of the file: Prepare does nothing in this class, so later changes on disk go
    // unseen.
    Reload();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::UpdateFile() {
    // save clears the mark once it has succeeded, so a second call without new changes writes
    // nothing.
    if (d->modified)
        Save();
}

void TMemIniFile::Prepare() const {}

void TMemIniFile::Changed() {
    d->modified = true;
}

} // namespace kx
