/*
 * Cuts server text at a length that never splits a surrogate pair. logExcerpt also escapes line
 * breaks, tabs, control characters and separators, so each excerpt stays on one log line.
 */
#include "wallet/core/LogExcerpt.h"

int excerptEnd(QString const& text, int length)
{
    if (text.size() <= length)
        return text.size();
    // With length 120 and a high surrogate at index 119, the cut falls at 119, so the pair is left
    // out whole. A length of 0 never reads before the text.
    return length > 0 && text.at(length - 1).isHighSurrogate() ? length - 1 : length;
}

QString shortenedText(QString const& text, int length)
{
    int const cut = excerptEnd(text, length);
    return cut == text.size() ? text : text.left(cut) + QStringLiteral("...");
}

QString logExcerpt(QString const& text)
{
    int const cut = excerptEnd(text, logExcerptLength);
    QString shown;
    shown.reserve(cut + 32);
    for (int index = 0; index < cut; ++index) {
        QChar const c = text.at(index);
        if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    // The count shown is the whole text's length, not the excerpt's.
    if (cut < text.size())
        shown += QStringLiteral("... (%1 characters)").arg(text.size());
    return shown;
}
