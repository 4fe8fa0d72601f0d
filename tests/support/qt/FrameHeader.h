#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kox::test {

// The header of a WebSocket frame of text (or of its continuation) with a payload of that many
// bytes. A client's frame is masked: the header ends in a masking key, here zero, so that the
// payload goes out as it is.
inline QByteArray frameHeader(bool final, bool continuation, qint64 length, bool masked = false)
{
    QByteArray header;
    header.append(static_cast<char>((final ? 0x80 : 0x00) | (continuation ? 0x0 : 0x1)));
    char const maskBit = masked ? static_cast<char>(0x80) : 0;
    if (length < 126) {
        header.append(static_cast<char>(maskBit | static_cast<char>(length)));
    } else if (length <= 0xFFFF) {
        header.append(static_cast<char>(maskBit | 126));
        header.append(static_cast<char>(length >> 8));
        header.append(static_cast<char>(length & 0xFF));
    } else {
        header.append(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(static_cast<char>((length >> shift) & 0xFF));
    }
    if (masked)
        header.append(4, '\0');
    return header;
}

} // namespace kox::test
