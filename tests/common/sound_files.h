#pragma once

// Sound files made on the spot, for the sound track's tests.

#include <QByteArray>

#include <cmath>

// A mono 16-bit WAV file with a tone of the given length.
inline QByteArray wav_of(double seconds, int rate = 44100)
{
    const auto samples = static_cast<quint32>(seconds * rate);
    QByteArray data;
    for (quint32 i = 0; i < samples; ++i) {
        const auto value = static_cast<qint16>(8000 * std::sin(i * 440.0 * 2 * M_PI / rate));
        data.append(static_cast<char>(value & 0xff)).append(static_cast<char>((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        QByteArray out;
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xff));
        return out;
    };
    const auto le16 = [](quint16 v) {
        QByteArray out;
        out.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
        return out;
    };
    return QByteArrayLiteral("RIFF") + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate)
           + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

