#include "monitor/core/settings/RouterDatabase.h"

#include "monitor/core/base/MonitorResources.h"
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/System.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QtDebug>

namespace kx {

namespace {

std::string Text(const QString& s) {
    return s.toStdString();
}

// A new file beside the database, removed again unless it was published under the real name.
class NewDatabaseFile {
public:
    explicit NewDatabaseFile(const QString& finalPath)
        : finalPath_(finalPath), path_(finalPath + QStringLiteral(".%1.tmp").arg(CurrentProcessId())) {}
    ~NewDatabaseFile() { RemoveFile(path_); }
    NewDatabaseFile(const NewDatabaseFile&) = delete;
    NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;

    const QString& path() const { return path_; }

    void write(const QByteArray& bytes) {
        if (const QString error = WriteNewFile(path_, bytes); !error.isEmpty())
            throw failure(error);
    }

    // Gives the file its real name; false when another process made the database meanwhile.
    bool publish() {
        QString error;
        switch (PublishFile(path_, finalPath_, error)) {
        case TPublishResult::Published:
            return true;
        case TPublishResult::FinalExists:
            return false;
        case TPublishResult::Failed:
            break;
        }
        throw failure(error);
    }

private:
    ERouterDatabaseError failure(const QString& error) const {
        return ERouterDatabaseError(
            Text(QStringLiteral("Cannot create the router database %1: %2").arg(finalPath_, error)));
    }

    QString finalPath_;
    QString path_;
};

// Name + " (2)", " (3)"... that no section has, without regard to case.
QString FreeSectionName(const QString& name, QSet<QString>& taken) {
    for (int n = 2;; ++n) {
        const QString candidate = name + QStringLiteral(" (%1)").arg(n);
        if (!taken.contains(candidate.toCaseFolded())) {
            taken.insert(candidate.toCaseFolded());
            return candidate;
        }
    }
}

struct RawSection {
    QString Name;
    QList<QPair<QString, QString>> Values; // key and value, first line of a key only
};

// The sections of an INI text with their exact names: the profile functions would fold two names
// that differ only in case into one and lose the second.
QList<RawSection> ReadRawSections(const QByteArray& bytes) {
    QList<RawSection> sections;
    QSet<QString> names;
    RawSection* current = nullptr;
    QSet<QString> keys;
    for (const QString& raw : DecodeTextBytes(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            current = nullptr;
            if (names.contains(name))
                continue; // the first section of a name counts
            names.insert(name);
            sections.append({name, {}});
            current = &sections.last();
            keys.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty() || keys.contains(key.toCaseFolded()))
            continue;
        keys.insert(key.toCaseFolded());
        current->Values.append({key, line.mid(eq + 1).trimmed()});
    }
    return sections;
}

// Every section of the previous file that the built-in database lacks under the same name. One
// whose name differs from a taken one only in case gets a free name.
void CarryOverSections(const QString& previousPath, TCustomIniFile& fresh) {
    QFile file(previousPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ERouterDatabaseError(Text(QStringLiteral("Cannot read the previous router database %1: %2")
                                            .arg(previousPath, file.errorString())));
    }
    QList<RawSection> carried = ReadRawSections(file.readAll());
    file.close();
    const QStringList builtIn = fresh.ReadSections();
    if (!carried.isEmpty() && IsOlderPermanentConnectionSection(carried.first().Name))
        carried.removeFirst();
    carried.removeIf([&builtIn](const RawSection& r) { return builtIn.contains(r.Name); }); // case counts
    QSet<QString> taken;
    for (const QString& name : builtIn)
        taken.insert(name.toCaseFolded());
    for (const RawSection& section : carried)
        taken.insert(section.Name.toCaseFolded());
    for (const RawSection& section : carried) {
        const QString target =
            fresh.SectionExists(section.Name) ? FreeSectionName(section.Name, taken) : section.Name;
        for (const auto& [key, value] : section.Values)
            fresh.WriteString(target, key, value);
    }
}

} // namespace

QString RoutersIniPath() {
    return DataFolder() + QStringLiteral("Routers.ini");
}

QString PreviousRoutersPath() {
    return DataFolder() + QStringLiteral("Routers.~ini");
}

QByteArray BuiltInRouterDatabase() {
    InitMonitorResources();
    QFile f(QStringLiteral(":/monitor/Routers.ini"));
    if (!f.open(QIODevice::ReadOnly))
        throw ERouterDatabaseError("The built-in router database is missing from the program");
    return f.readAll();
}

bool IsOlderPermanentConnectionSection(const QString& sectionName) {
    return sectionName == u"\"Standleitung\" - IP über Internet" ||
           sectionName == u"FlatLine - IP über Internet";
}

bool EnsureRoutersIni() {
    const QString path = RoutersIniPath();
    if (QFileInfo::exists(path))
        return true;
    const QString previous = PreviousRoutersPath();
    const bool merge = QFileInfo::exists(previous);
    // Built whole beside the real name, so that a failure leaves no half database behind (which
    // would never be rebuilt) and Routers.~ini stays until its sections are in the new file.
    NewDatabaseFile fresh(path);
    fresh.write(BuiltInRouterDatabase());
    if (merge) {
        try {
            TMemIniFile ini(fresh.path());
            CarryOverSections(previous, ini);
            ini.UpdateFile();
        } catch (const EIniFileException& e) {
            throw ERouterDatabaseError(Text(QStringLiteral("Cannot create the router database %1: %2")
                                                .arg(path, QString::fromStdString(e.what()))));
        }
    }
    // The process that made the database deletes the previous one.
    if (fresh.publish() && merge && !QFile::remove(previous))
        qWarning("Kestrix: cannot delete the previous router database %s", qUtf8Printable(previous));
    return QFileInfo::exists(path);
}

} // namespace kx
