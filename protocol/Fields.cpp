/*
 * Keeps the registry of field definitions and resolves fields by code or by name. Table
 * definitions add themselves to the known map as they are constructed. A well-formed code that is
 * missing from the table gets a runtime definition, which is created once under a lock and owned
 * by the registry. Every constructor takes the next ordinal from one atomic counter.
 */
#include "protocol/Fields.h"

#include <memory>
#include <mutex>

namespace ondine {

namespace {

// The registries come into being with the first definition that registers, whichever unit's
// static initialisation reaches a field first, so no field can register into a map that does
// not exist yet.
struct FieldRegistry {
    std::mutex runtimeFieldsLock;
    std::map<int, FieldDef const*> knownFieldsByCode;
    std::map<int, std::unique_ptr<FieldDef const>> runtimeFieldsByCode;
};

FieldRegistry& registry()
{
    static FieldRegistry instance;
    return instance;
}

void registerKnown(FieldDef const& field)
{
    // A later definition with the same code replaces the earlier one in the map.
    registry().knownFieldsByCode[field.code()] = &field;
}

bool isWireType(int type) noexcept
{
    // Types 1 to 8 and 14 to 19 are accepted; the gap between them, the whole-object types and
    // Unknown are not.
    return (type >= 1 && type <= 8) || (type >= 14 && type <= 19);
}

} // namespace

std::atomic<int> FieldDef::definitionCount_{0};

// The type goes in the high 16 bits: type 2 with value 5 gives code 0x00020005. jsonKey_ is
// declared last, so displayName already sees name_ and value_.
FieldDef::FieldDef(SerialTypeId type, int value, std::string name, int meta, bool signing)
    : code_((static_cast<std::int32_t>(type) << 16) | value)
    , typeId_(type)
    , value_(value)
    , name_(std::move(name))
    , meta_(meta)
    , ordinal_(++definitionCount_)
    , signing_(signing ? 1 : 0)
    , jsonKey_(displayName())
{
    registerKnown(*this);
}

FieldDef::FieldDef(int code)
    : code_(code)
    , typeId_(SerialTypeId::Unknown)
    , value_(0)
    , meta_(metaNever)
    , ordinal_(++definitionCount_)
    , signing_(1)
{
    registerKnown(*this);
}

// This constructor does not register, so such a field lives only in the runtime map.
FieldDef::FieldDef(RuntimeTag, int type, int value)
    : code_((type << 16) | value)
    , typeId_(static_cast<SerialTypeId>(type))
    , value_(value)
    , name_(std::to_string(type) + "/" + std::to_string(value))
    , meta_(metaDefault)
    , ordinal_(++definitionCount_)
    , signing_(1)
    , jsonKey_(name_)
{
}

FieldDef const& FieldDef::lookupByCode(int code)
{
    FieldRegistry& fields = registry();
    auto const known = fields.knownFieldsByCode.find(code);
    if (known != fields.knownFieldsByCode.end())
        return *known->second;

    // Example: 0x00020105 splits into type 2 and value 261, and is refused because the value is
    // above 255.
    int const type = code >> 16;
    int const value = code & 0xFFFF;
    if (code < 0 || value > 255 || !isWireType(type))
        return fdInvalid;

    // Only the runtime map grows after start-up, so only it is locked.
    std::lock_guard<std::mutex> lock(fields.runtimeFieldsLock);
    auto const made = fields.runtimeFieldsByCode.find(code);
    if (made != fields.runtimeFieldsByCode.end())
        return *made->second;
    // Plain new is used because the tag constructor is private, where std::make_unique cannot
    // reach it.
    std::unique_ptr<FieldDef const> field(new FieldDef(RuntimeTag{}, type, value));
    return *fields.runtimeFieldsByCode.emplace(code, std::move(field)).first->second;
}

FieldDef const& FieldDef::lookupByName(std::string const& name)
{
    FieldRegistry& fields = registry();
    for (auto const& entry : fields.knownFieldsByCode) {
        if (entry.second->name() == name)
            return *entry.second;
    }
    // Table names are searched first, so a table field wins over a runtime field with the same
    // name.
    std::lock_guard<std::mutex> lock(fields.runtimeFieldsLock);
    for (auto const& entry : fields.runtimeFieldsByCode) {
        if (entry.second->name() == name)
            return *entry.second;
    }
    return fdInvalid;
}

int FieldDef::compare(FieldDef const& a, FieldDef const& b) noexcept
{
    // A code of zero or below compares equal to any field.
    if (a.code_ <= 0 || b.code_ <= 0)
        return 0;
    if (b.code_ > a.code_)
        return -1;
    if (b.code_ < a.code_)
        return 1;
    return 0;
}

std::string FieldDef::displayName() const
{
    if (!name_.empty())
        return name_;
    if (value_ != 0)
        return std::to_string(static_cast<int>(typeId_)) + "/" + std::to_string(value_);
    return {};
}

std::map<int, FieldDef const*> const& knownFieldsByCode()
{
    return registry().knownFieldsByCode;
}

} // namespace ondine
