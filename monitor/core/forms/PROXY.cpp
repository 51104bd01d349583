#include "monitor/core/forms/PROXY.h"

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

namespace kx {

namespace {

void OpenSubKey(TRegistry& reg) {
    if (!reg.OpenKey(StoreKeyPath(store::StatusProxyActive), true))
        throw ERegistryException("cannot open the registry key StatusProxy");
}

// A text value, or the number an older copy may have stored.
void LoadText(const TRegistry& reg, const TStoreEntry& e, QString& text) {
    const QString name = StoreName(e);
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

} // namespace

TProxyFields OpenProxy() {
    TProxyFields f;
    TRegistry reg;
    OpenSubKey(reg);
    LoadText(reg, store::StatusProxyPort, f.Port);
    LoadText(reg, store::StatusProxyExtensions, f.Extensions);
    f.Active = StoredFlag(reg, store::StatusProxyActive, f.Active);
    f.TelnetRouting = StoredFlag(reg, store::StatusProxyTelnetRouting, f.TelnetRouting);
    return f;
}

void SaveProxy(const TProxyFields& fields) {
    TRegistry reg;
    OpenSubKey(reg);
    Store(reg, store::StatusProxyPort, fields.Port);
    Store(reg, store::StatusProxyExtensions, fields.Extensions);
    StoreFlag(reg, store::StatusProxyActive, fields.Active);
    StoreFlag(reg, store::StatusProxyTelnetRouting, fields.TelnetRouting);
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
