#include "wallet/core/DisplayText.h"

#include <QDateTime>

#include <chrono>
#include <ctime>

namespace {
// Seconds from the Unix epoch to the ledger's epoch, 2000-01-01 00:00:00 UTC.
constexpr quint32 ledgerEpochOffset = 946684800u;
constexpr quint64 dropsPerUnit = 1000000u;

// Reading the zone setting, which the C library does by looking at the zone file's status
// each time it is asked, is most of the cost of a time text, and the status bar makes one with
// every closed ledger. It is read once a minute instead: a new zone shows within the minute.
void readTimeZoneEveryMinute()
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point nextRead;
    static bool read = false;
    Clock::time_point const now = Clock::now();
    if (read && now < nextRead)
        return;
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    read = true;
    nextRead = now + std::chrono::minutes(1);
}

bool toLocalTime(std::time_t seconds, std::tm& local)
{
#ifdef _WIN32
    return localtime_s(&local, &seconds) == 0;
#else
    return localtime_r(&seconds, &local) != nullptr;
#endif
}

// Writes value in decimal with at least width digits, and answers one past the last. Texts the
// status bar makes with every ledger: quicker than a formatted print.
char* writeDecimal(char* out, quint64 value, int width)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < width)
        digits[count++] = '0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

QString latin1Text(char const* begin, char const* end)
{
    return QString::fromLatin1(begin, static_cast<int>(end - begin));
}

// "-1.500000": the drops in whole units with six decimals, into at least 22 characters.
char* writeDrops(char* out, qint64 drops)
{
    // The magnitude is taken unsigned, so the most negative count has one too.
    quint64 const magnitude = drops < 0 ? 0u - static_cast<quint64>(drops) : static_cast<quint64>(drops);
    if (drops < 0)
        *out++ = '-';
    out = writeDecimal(out, magnitude / dropsPerUnit, 1);
    *out++ = '.';
    return writeDecimal(out, magnitude % dropsPerUnit, 6);
}

} // namespace

QString dropsText(qint64 drops)
{
    char text[24];
    return latin1Text(text, writeDrops(text, drops));
}

QString amountText(qint64 drops, bool negative, QString const& currency)
{
    char figure[24];
    char* const end = writeDrops(figure, drops);
    QString text;
    text.reserve(static_cast<int>(end - figure) + 2 + currency.size());
    if (negative)
        text += QLatin1Char('-');
    text += QLatin1String(figure, static_cast<int>(end - figure));
    text += QLatin1Char(' ');
    text += currency;
    return text;
}

QString unitsText(qint64 drops)
{
    // Below this a double holds the quotient close enough that its six decimals are the exact
    // ones; the integer text is quicker to make.
    constexpr qint64 exactQuotients = 4000000000000000;
    if (drops > -exactQuotients && drops < exactQuotients)
        return dropsText(drops);
    return QString::number(static_cast<double>(drops) / 1e6, 'f', 6);
}

QString ledgerTimeText(int ledgerSeconds)
{
    // Unsigned 32-bit arithmetic, as the time stamp is a 32-bit count that may wrap.
    quint32 const unixSeconds = static_cast<quint32>(ledgerSeconds) + ledgerEpochOffset;
    readTimeZoneEveryMinute();
    std::tm local{};
    if (!toLocalTime(static_cast<std::time_t>(unixSeconds), local))
        return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // dd/MM/yyyy hh:mm:ss
    struct Field {
        int value;
        int width;
        char after;
    };
    Field const fields[] = {{local.tm_mday, 2, '/'}, {local.tm_mon + 1, 2, '/'}, {local.tm_year + 1900, 4, ' '},
                            {local.tm_hour, 2, ':'},  {local.tm_min, 2, ':'},     {local.tm_sec, 2, '\0'}};
    char text[48];
    char* end = text;
    for (Field const& field : fields) {
        end = writeDecimal(end, static_cast<quint64>(field.value), field.width);
        if (field.after != '\0')
            *end++ = field.after;
    }
    return latin1Text(text, end);
}
