#include "monitor/core/settings/StoreKeys.h"

#include "common/SharedRoutines.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

namespace kx {

QString ProductSubKey(const QString& name) {
    return QString::fromLatin1(ProductKey) + QLatin1Char('\\') + name;
}

bool UsableTitle(const QString& title) {
    if (title.isEmpty() || title.contains(u'\\') || title.contains(u'/') ||
        title.contains(QLatin1String("..")))
        return false;
    for (const QChar c : title)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString ProgramIniPath() {
    return DataPathWithExt(QStringLiteral(".ini"));
}

QString StoreKeyPath(const TStoreEntry& e) {
    if (!e.SubKey)
        return QString::fromLatin1(ProductKey);
    if (QLatin1String(e.SubKey) == QLatin1String(kOwnKey))
        return {};
    if (e.SubKey[0] == '\\')
        return QString::fromLatin1(e.SubKey);
    return ProductSubKey(QString::fromLatin1(e.SubKey));
}

QString StoreName(const TStoreEntry& e) {
    return QString::fromLatin1(e.Name);
}

namespace {

RegDataType StoredType(const TStoreEntry& e) {
    return e.Kind == TStoreKind::Text || e.Kind == TStoreKind::Secret ? RegDataType::String
                                                                      : RegDataType::Integer;
}

} // namespace

bool Stored(const TRegistry& reg, const TStoreEntry& e) {
    return reg.GetDataType(StoreName(e)) == StoredType(e);
}

QString ScrambledSecret(const TStoreEntry& e, const QString& clear) {
    return ScrambleText(clear, 1, QString::fromLatin1(e.ScrambleKey));
}

QString ClearSecret(const TStoreEntry& e, const QString& stored) {
    return ScrambleText(stored, 0, QString::fromLatin1(e.ScrambleKey));
}

QString StoredText(const TRegistry& reg, const TStoreEntry& e, const QString& fallback) {
    if (!Stored(reg, e))
        return fallback;
    const QString text = reg.ReadString(StoreName(e));
    return e.Kind == TStoreKind::Secret ? ClearSecret(e, text) : text;
}

int StoredInteger(const TRegistry& reg, const TStoreEntry& e, int fallback) {
    return Stored(reg, e) ? reg.ReadInteger(StoreName(e)) : fallback;
}

int StoredInteger(const TRegistry& reg, const TStoreEntry& e) {
    return StoredInteger(reg, e, e.Default);
}

bool StoredFlag(const TRegistry& reg, const TStoreEntry& e, bool fallback) {
    return Stored(reg, e) ? reg.ReadBool(StoreName(e)) : fallback;
}

bool StoredFlag(const TRegistry& reg, const TStoreEntry& e) {
    return StoredFlag(reg, e, e.Default != 0);
}

void Store(TRegistry& reg, const TStoreEntry& e, const QString& text) {
    reg.WriteString(StoreName(e), e.Kind == TStoreKind::Secret ? ScrambledSecret(e, text) : text);
}

void Store(TRegistry& reg, const TStoreEntry& e, int number) {
    reg.WriteInteger(StoreName(e), number);
}

void StoreFlag(TRegistry& reg, const TStoreEntry& e, bool flag) {
    reg.WriteBool(StoreName(e), flag);
}

bool ReadStoredFlag(TRegistry& reg, const QString& key, const TStoreEntry& e) {
    return reg.OpenKey(key, false) && StoredFlag(reg, e);
}

bool ReadStoredFlag(TRegistry& reg, const TStoreEntry& e) {
    return ReadStoredFlag(reg, StoreKeyPath(e), e);
}

std::optional<TStoredGeometry> StoredGeometry(const store::TGeometryEntries& e) {
    TRegistry reg;
    if (!reg.OpenKey(StoreKeyPath(e.Width), false))
        return std::nullopt;
    for (const TStoreEntry* v : {&e.Width, &e.Height, &e.Left, &e.Top})
        if (!Stored(reg, *v))
            return std::nullopt;
    return TStoredGeometry{StoredInteger(reg, e.Width), StoredInteger(reg, e.Height),
                           StoredInteger(reg, e.Left), StoredInteger(reg, e.Top)};
}

void StoreGeometry(const store::TGeometryEntries& e, const TStoredGeometry& g) {
    TRegistry reg;
    reg.OpenKey(StoreKeyPath(e.Width), true);
    Store(reg, e.Width, g.Width);
    Store(reg, e.Height, g.Height);
    Store(reg, e.Left, g.Left);
    Store(reg, e.Top, g.Top);
}

void Forget(TRegistry& reg, const TStoreEntry& e) {
    if (reg.ValueExists(StoreName(e)))
        reg.DeleteValue(StoreName(e));
}

} // namespace kx
