#pragma once

#include "foundation/Bytes.h"
#include "protocol/STBase.h"
#include "protocol/Tokens.h"

namespace ondine {

class SerialIter;

// An account field. "No account" is kept apart from the all-zero account: a field that holds
// no account at all writes an empty length prefix.
class STAccount : public STBase {
public:
    STAccount() noexcept = default;
    explicit STAccount(FieldDef const& field) noexcept : STBase(field) {}
    // Empty bytes: no account; 20 bytes: that account; any other size throws
    // std::runtime_error "Invalid STAccount size".
    STAccount(FieldDef const& field, Slice bytes);
    STAccount(SerialIter& iter, FieldDef const& field);
    STAccount(FieldDef const& field, AccountIdentifier const& account) noexcept
        : STBase(field), value_(account), isDefault_(false)
    {
    }

    AccountIdentifier const& value() const noexcept { return value_; }
    void setValue(AccountIdentifier const& account) noexcept
    {
        value_ = account;
        isDefault_ = false;
    }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Account; }
    std::string valueText() const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return isDefault_; }

private:
    AccountIdentifier value_;
    bool isDefault_ = true;
};

} // namespace ondine
