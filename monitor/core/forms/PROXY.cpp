#include "monitor/core/forms/PROXY.h"

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

namespace kx {

namespace {

const QString kPort = QStringLiteral("Port");
const QString kExtensions = QStringLiteral("Extensions");
const QString kTelnetRouting = QStringLiteral("TelnetRouting");

void OpenSubKey(TRegistry& reg) {
    if (!reg.OpenKey(ProductSubKey(QLatin1String(keys::StatusProxy)), true))
        throw ERegistryException("cannot open the registry key StatusProxy");
}

// A text value, or the number an older copy may have stored.
void LoadText(const TRegistry& reg, const QString& name, QString& text) {
    switch (reg.GetDataType(name)) {
    case RegDataType::String:
        text = reg.ReadString(name);
        break;
    case RegDataType::Integer:
        text = QString::number(reg.ReadInteger(name));
        break;
    default:
        break;
    }
}

void LoadBool(const TRegistry& reg, const QString& name, bool& value) {
    if (reg.GetDataType(name) == RegDataType::Integer)
        value = reg.ReadBool(name);
}

} // namespace

TProxyFields OpenProxy() {
    TProxyFields f;
    TRegistry reg;
    OpenSubKey(reg);
    LoadText(reg, kPort, f.Port);
    LoadText(reg, kExtensions, f.Extensions);
    LoadBool(reg, QLatin1String(keys::Active), f.Active);
    LoadBool(reg, kTelnetRouting, f.TelnetRouting);
    return f;
}

void SaveProxy(const TProxyFields& fields) {
    TRegistry reg;
    OpenSubKey(reg);
    reg.WriteString(kPort, fields.Port);
    reg.WriteString(kExtensions, fields.Extensions);
    reg.WriteBool(QLatin1String(keys::Active), fields.Active);
    reg.WriteBool(kTelnetRouting, fields.TelnetRouting);
    reg.CloseKey();
}

TProxyFields AbortProxy() {
    return OpenProxy();
}

QString ProxyInformationText(const QString& port) {
    const LanguageTable& t = Language();
    return t.Memo_PROXYBeforeData + QStringLiteral(" \"") + frmInfos::Unit().LIP + QLatin1Char(':') + port +
           QStringLiteral("\" ") + t.Memo_PROXYAfterData;
}

} // namespace kx
