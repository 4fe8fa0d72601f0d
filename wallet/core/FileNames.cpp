#include "wallet/core/FileNames.h"

#include <algorithm>

#include <QByteArray>
#include <QTextCodec>

namespace {

// Where a byte that is no UTF-8 goes: U+DC80 to U+DCFF, lone low surrogates, which decoding
// never makes of UTF-8 text, so that they can be told apart from it on the way back.
constexpr char16_t keptByteBase = 0xDC00;
// UTF-8's own codec number: the one whose names are decoded lossily.
constexpr int utf8Mib = 106;

bool isKeptByte(char16_t unit)
{
    return unit >= keptByteBase + 0x80 && unit <= keptByteBase + 0xFF;
}

// A kept byte as C and the shell write it: \xHH.
QString escapedByte(char16_t unit)
{
    return QStringLiteral("\\x") + QString::number(unit - keptByteBase, 16).toUpper();
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a lead byte starts, and the range its second byte must lie in
// (which rules out overlong forms, surrogates and code points past U+10FFFF); 0 for a byte that
// starts none.
int sequenceLength(unsigned char lead, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}

// UTF-8 that keeps every byte: valid sequences decode as UTF-8 does, and each other byte becomes
// keptByteBase + the byte, which encodes back to the byte itself. A converter state carries a
// sequence cut at the end of one piece over to the next.
class WholeBytesUtf8Codec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8, bytes kept whole"); }
    int mibEnum() const override { return -utf8Mib; }

protected:
    QString convertToUnicode(char const* in, int length, ConverterState* state) const override
    {
        QByteArray bytes;
        if (state != nullptr && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars; ++i)
                bytes.append(static_cast<char>((state->state_data[0] >> (8 * i)) & 0xFF));
            state->remainingChars = 0;
            state->state_data[0] = 0;
        }
        bytes.append(in, length);
        QString text;
        text.reserve(bytes.size());
        int const size = bytes.size();
        for (int i = 0; i < size;) {
            auto const lead = static_cast<unsigned char>(bytes[i]);
            if (lead < 0x80) {
                text.append(QChar(lead));
                ++i;
                continue;
            }
            unsigned char low = 0;
            unsigned char high = 0;
            int const needed = sequenceLength(lead, low, high);
            int whole = needed > 0 ? 1 : 0;
            while (whole > 0 && whole < needed && i + whole < size) {
                auto const next = static_cast<unsigned char>(bytes[i + whole]);
                bool const fits = whole == 1 ? next >= low && next <= high : isContinuation(next);
                if (!fits)
                    break;
                ++whole;
            }
            if (needed > 0 && whole == needed) {
                char32_t point = lead & (0xFF >> (needed + 1));
                for (int k = 1; k < needed; ++k)
                    point = (point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                if (point > 0xFFFF) {
                    text.append(QChar(QChar::highSurrogate(point)));
                    text.append(QChar(QChar::lowSurrogate(point)));
                } else {
                    text.append(QChar(static_cast<char16_t>(point)));
                }
                i += needed;
                continue;
            }
            // A sequence cut by the end of this piece may go on in the next.
            if (needed > 0 && i + whole == size && state != nullptr) {
                for (int k = 0; k < whole; ++k)
                    state->state_data[0] |= static_cast<uint>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
                state->remainingChars = whole;
                break;
            }
            text.append(QChar(static_cast<char16_t>(keptByteBase + lead)));
            ++i;
        }
        return text;
    }

    QByteArray convertFromUnicode(QChar const* in, int length, ConverterState* state) const override
    {
        QByteArray bytes;
        bytes.reserve(length * 3);
        char16_t pendingHigh = 0;
        if (state != nullptr && state->remainingChars > 0) {
            pendingHigh = static_cast<char16_t>(state->state_data[0]);
            state->remainingChars = 0;
            state->state_data[0] = 0;
        }
        char const replacement = state != nullptr && (state->flags & ConvertInvalidToNull) ? '\0' : '?';
        auto const refuse = [&] {
            bytes.append(replacement);
            if (state != nullptr)
                ++state->invalidChars;
        };
        auto const appendPoint = [&](char32_t point) {
            if (point < 0x80) {
                bytes.append(static_cast<char>(point));
            } else if (point < 0x800) {
                bytes.append(static_cast<char>(0xC0 | (point >> 6)));
                bytes.append(static_cast<char>(0x80 | (point & 0x3F)));
            } else if (point < 0x10000) {
                bytes.append(static_cast<char>(0xE0 | (point >> 12)));
                bytes.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
                bytes.append(static_cast<char>(0x80 | (point & 0x3F)));
            } else {
                bytes.append(static_cast<char>(0xF0 | (point >> 18)));
                bytes.append(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
                bytes.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
                bytes.append(static_cast<char>(0x80 | (point & 0x3F)));
            }
        };
        for (int i = 0; i < length; ++i) {
            char16_t const unit = in[i].unicode();
            if (pendingHigh != 0) {
                char16_t const high = pendingHigh;
                pendingHigh = 0;
                if (QChar::isLowSurrogate(unit)) {
                    appendPoint(QChar::surrogateToUcs4(high, unit));
                    continue;
                }
                refuse();
            }
            if (QChar::isHighSurrogate(unit)) {
                pendingHigh = unit;
            } else if (isKeptByte(unit)) {
                bytes.append(static_cast<char>(unit - keptByteBase));
            } else if (QChar::isLowSurrogate(unit)) {
                refuse();
            } else {
                appendPoint(unit);
            }
        }
        if (pendingHigh != 0) {
            if (state != nullptr) {
                state->state_data[0] = pendingHigh;
                state->remainingChars = 1;
            } else {
                refuse();
            }
        }
        return bytes;
    }
};

} // namespace

void keepFileNamesWhole()
{
    static bool const kept = [] {
        QTextCodec const* const locale = QTextCodec::codecForLocale();
        if (locale == nullptr || locale->mibEnum() != utf8Mib)
            return false;
        // Qt keeps every codec made, for the process's life.
        QTextCodec::setCodecForLocale(new WholeBytesUtf8Codec);
        return true;
    }();
    static_cast<void>(kept);
}

QString shownFileName(QString const& name)
{
    QString shown;
    shown.reserve(name.size());
    for (QChar const unit : name) {
        char16_t const code = unit.unicode();
        if (isKeptByte(code))
            shown += escapedByte(code);
        else
            shown += unit;
    }
    return shown;
}

QString shellWord(QString const& name)
{
    auto const plain = [](QChar const unit) {
        return (unit >= QLatin1Char('a') && unit <= QLatin1Char('z')) || (unit >= QLatin1Char('A') && unit <= QLatin1Char('Z')) ||
               (unit >= QLatin1Char('0') && unit <= QLatin1Char('9')) || QStringLiteral("/._-").contains(unit);
    };
    if (!name.isEmpty() && std::all_of(name.begin(), name.end(), plain))
        return name;
    QString word = QStringLiteral("'");
    for (QChar const unit : name) {
        char16_t const code = unit.unicode();
        if (isKeptByte(code))
            word += QStringLiteral("'$'") + escapedByte(code) + QStringLiteral("''");
        else if (unit == QLatin1Char('\''))
            word += QStringLiteral("'\\''");
        else
            word += unit;
    }
    return word + QStringLiteral("'");
}
