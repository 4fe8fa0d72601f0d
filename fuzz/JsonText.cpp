// Any text through the wallet's reader of outside JSON: a text the scan does not refuse reads as
// Qt reads it, and one that Qt parses whole keeps every member name the scan counted, so no two
// names Qt takes for one got past the scan, and Qt's lookup finds every member it keeps, so no
// names Qt orders otherwise than by their characters got past it either. A text the scan refuses
// never reaches Qt's reader, which would not free what a repeated name replaces.

#include "support/FuzzCheck.h"

#include "json/MemberNames.h"
#include "tests/support/qt/JsonLookups.h"
#include "wallet/core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

std::size_t memberNames(QJsonValue const& value);

std::size_t memberNames(QJsonArray const& array)
{
    std::size_t names = 0;
    for (QJsonValue const element : array)
        names += memberNames(element);
    return names;
}

std::size_t memberNames(QJsonObject const& object)
{
    std::size_t names = static_cast<std::size_t>(object.size());
    for (QJsonValue const member : object)
        names += memberNames(member);
    return names;
}

std::size_t memberNames(QJsonValue const& value)
{
    if (value.isObject())
        return memberNames(value.toObject());
    if (value.isArray())
        return memberNames(value.toArray());
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    QByteArray const text(reinterpret_cast<char const*>(data), static_cast<int>(size));
    Json::MemberNameScan const scan = Json::scanMemberNames(std::string_view(text.constData(), size));
    std::optional<QJsonObject> const read = readJsonObject(text);
    FUZZ_CHECK(read.has_value() == !scan.refused());
    if (!read)
        return 0;
    QJsonParseError error;
    QJsonDocument const document = QJsonDocument::fromJson(text, &error);
    FUZZ_CHECK(*read == document.object());
    if (error.error == QJsonParseError::NoError) {
        FUZZ_CHECK(scan.names == (document.isObject() ? memberNames(document.object()) : memberNames(document.array())));
        FUZZ_CHECK(!kox::test::nameQtMisses(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array())));
    }
    return 0;
}
