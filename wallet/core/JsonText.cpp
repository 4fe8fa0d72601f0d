/*
 * The member-name scan runs before Qt parses: refused text yields no object, and anything else
 * yields Qt's object, empty when parsing fails.
 */
#include "wallet/core/JsonText.h"

#include "json/MemberNames.h"

#include <QJsonDocument>

#include <string_view>

std::optional<QJsonObject> readJsonObject(QByteArray const& text)
{
    if (Json::scanMemberNames(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))).refused())
        return std::nullopt;
    return QJsonDocument::fromJson(text).object();
}
