#pragma once

// Whether Qt's lookup finds what Qt's own JSON object holds. Qt keeps an object's members sorted
// and looks a name up by bisection, so a member its order puts out of place is there but not
// found. Header-only, so the fuzz targets can use it.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kox::test {

// Whether value, contains and find each find the member named name, and the same value.
inline bool qtFinds(QJsonObject const& object, QString const& name, QJsonValue const& value)
{
    QJsonObject::const_iterator const found = object.find(name);
    return object.contains(name) && object.value(name) == value && found != object.end() && found.value() == value;
}

inline std::optional<QString> nameQtMisses(QJsonValue const& value);

// The first member name, at any level of the object, that Qt's lookup does not find in the object
// that holds it; none when it finds them all.
inline std::optional<QString> nameQtMisses(QJsonObject const& object)
{
    for (QJsonObject::const_iterator member = object.begin(); member != object.end(); ++member) {
        if (!qtFinds(object, member.key(), member.value()))
            return member.key();
        if (std::optional<QString> missed = nameQtMisses(member.value()))
            return missed;
    }
    return std::nullopt;
}

inline std::optional<QString> nameQtMisses(QJsonArray const& array)
{
    for (QJsonValue const element : array) {
        if (std::optional<QString> missed = nameQtMisses(element))
            return missed;
    }
    return std::nullopt;
}

inline std::optional<QString> nameQtMisses(QJsonValue const& value)
{
    if (value.isObject())
        return nameQtMisses(value.toObject());
    if (value.isArray())
        return nameQtMisses(value.toArray());
    return std::nullopt;
}

} // namespace kox::test
