#pragma once
// A value of a product subkey as the editors' tests compare it: an integer as its digits, a
// string as it is, "<missing>" or "<no key>" when it is not there.

#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QString>

namespace kx::test {

inline QString StoredValue(const QString& subKey, const QString& name) {
    TRegistry reg;
    if (!reg.OpenKey(ProductSubKey(subKey), false))
        return QStringLiteral("<no key>");
    if (!reg.ValueExists(name))
        return QStringLiteral("<missing>");
    return reg.GetDataType(name) == RegDataType::Integer ? QString::number(reg.ReadInteger(name))
                                                         : reg.ReadString(name);
}

} // namespace kx::test
