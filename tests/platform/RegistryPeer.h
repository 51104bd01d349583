#pragma once
// Shared by the registry tests and registry_peer, the second process they start.
//
//   registry_peer <key> <count> [binary|stepped]
//
// writes the integer "V<i>" = i (and with "binary" also "B<i>" = PeerPayload(i)) below the
// absolute key, one transaction per value, and prints "<i>\n" once index i is committed. With
// "stepped" it waits for a line on its standard input before each value.

#include <QByteArray>
#include <QString>

namespace kx::test {

// Several pages' worth, so that a transaction spans more than one page of the log.
inline QByteArray PeerPayload(int i) {
    QByteArray b(9000, Qt::Uninitialized);
    for (qsizetype k = 0; k < b.size(); ++k)
        b[k] = static_cast<char>((k * 7 + i) & 0xFF);
    return b;
}

inline QString PeerIntegerName(int i) {
    return QStringLiteral("V%1").arg(i);
}
inline QString PeerBinaryName(int i) {
    return QStringLiteral("B%1").arg(i);
}

} // namespace kx::test
