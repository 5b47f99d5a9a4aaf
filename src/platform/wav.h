#pragma once
// A short sine tone as the bytes of a WAV file (PCM, 8000 Hz, mono, 16-bit): the medium of the
// demonstration data and of the tests, made by code instead of shipped as a binary file.
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstdint>

namespace platform {

inline QByteArray makeWavTone(int ms, int hz) {
    constexpr int rate = 8000;
    constexpr int bytesPerSample = 2;
    const int samples = ms > 0 ? static_cast<int>(static_cast<qint64>(ms) * rate / 1000) : 0;
    const quint32 dataBytes = static_cast<quint32>(samples) * bytesPerSample;

    QByteArray out;
    out.reserve(44 + static_cast<int>(dataBytes));
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    u32(36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    u32(16);  // size of the format chunk
    u16(1);   // PCM
    u16(1);   // mono
    u32(rate);
    u32(rate * bytesPerSample);  // bytes per second
    u16(bytesPerSample);         // block align
    u16(16);                     // bits per sample
    out.append("data", 4);
    u32(dataBytes);

    const double step = 2.0 * M_PI * hz / rate;
    for (int i = 0; i < samples; ++i) {
        // A short fade in and out keeps the tone free of clicks.
        double env = 1.0;
        const int fade = rate / 100;  // 10 ms
        if (i < fade)
            env = double(i) / fade;
        else if (samples - i < fade)
            env = double(samples - i) / fade;
        const auto v = static_cast<qint16>(std::lround(std::sin(step * i) * env * 12000.0));
        u16(static_cast<quint16>(v));
    }
    return out;
}

}  // namespace platform
