#pragma once
// Small WAVE files for the sound tests; header-only.

#include <QByteArray>
#include <QtEndian>

namespace kx::test {

inline QByteArray Le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray Le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A mono 8 kHz WAVE file with the format tag and sample size given (1 PCM, 2 ADPCM, 3 floating
// point), an odd-sized chunk before the format, and 64 silent samples unless Data is false.
inline QByteArray WaveFile(quint16 format, quint16 bits, bool data = true) {
    const quint16 block = bits / 8;
    QByteArray body = "WAVE";
    body += "LIST" + Le32(3) + QByteArray("abc") + '\0';
    body += "fmt " + Le32(16) + Le16(format) + Le16(1) + Le32(8000) + Le32(8000u * block) + Le16(block) +
            Le16(bits);
    if (data)
        body += "data" + Le32(block * 64u) + QByteArray(block * 64, '\0');
    return "RIFF" + Le32(static_cast<quint32>(body.size())) + body;
}

} // namespace kx::test
