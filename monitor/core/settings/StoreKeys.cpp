#include "monitor/core/settings/StoreKeys.h"

#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

namespace kx {

QString ProductSubKey(const QString& name) {
    return QString::fromLatin1(ProductKey) + QLatin1Char('\\') + name;
}

bool ReadIntegerBool(const TRegistry& reg, const QString& name) {
    return reg.GetDataType(name) == RegDataType::Integer && reg.ReadBool(name);
}

bool ReadIntegerBool(TRegistry& reg, const QString& key, const QString& name) {
    return reg.OpenKey(key, false) && ReadIntegerBool(reg, name);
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

} // namespace kx
