#include "monitor/core/settings/RouterDatabase.h"

#include "monitor/core/app/MonitorResources.h"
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

// Every section of the previous file that the built-in database lacks under the same name.
void CarryOverSections(const QString& previousPath, TCustomIniFile& fresh) {
    QFile probe(previousPath);
    if (!probe.open(QIODevice::ReadOnly)) {
        throw ERouterDatabaseError(Text(QStringLiteral("Cannot read the previous router database %1: %2")
                                            .arg(previousPath, probe.errorString())));
    }
    probe.close();
    TMemIniFile old(previousPath);
    const QStringList builtIn = fresh.ReadSections();
    QStringList carried = old.ReadSections();
    if (!carried.isEmpty() && IsOlderPermanentConnectionSection(carried.first()))
        carried.removeFirst();
    for (const QString& name : builtIn) {
        const qsizetype i = carried.indexOf(name); // case counts
        if (i >= 0)
            carried.removeAt(i);
    }
    QSet<QString> taken;
    for (const QString& name : builtIn + carried)
        taken.insert(name.toCaseFolded());
    for (const QString& name : carried) {
        const QString target = fresh.SectionExists(name) ? FreeSectionName(name, taken) : name;
        for (const QString& key : old.ReadSection(name))
            fresh.WriteString(target, key, old.ReadString(name, key, QString()));
    }
}

} // namespace

QString RoutersIniPath() {
    return ProgramFolder() + QStringLiteral("Routers.ini");
}

QString PreviousRoutersPath() {
    return ProgramFolder() + QStringLiteral("Routers.~ini");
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
