/*
 * Builds one shared registry of inner-object templates, each keyed by the code of the field that
 * holds it, and finds a field's template through that code.
 */
#include "protocol/InnerObjectFormats.h"

namespace ondine {

namespace {

constexpr FieldPresence R = FieldPresence::Required;

} // namespace

InnerObjectFormats const& InnerObjectFormats::singleton()
{
    static InnerObjectFormats const instance;
    return instance;
}

// An empty override: nothing is added to the field lists the constructor gives.
void InnerObjectFormats::completeTemplate(FieldTemplate&) {}

InnerObjectFormats::InnerObjectFormats()
{
    addFormat(fdSignerEntry.jsonKey(), fdSignerEntry.code(), {{&fdAccount, R}, {&fdSignerWeight, R}});
    addFormat(fdSigner.jsonKey(), fdSigner.code(), {{&fdAccount, R}, {&fdSigningPubKey, R}, {&fdTxnSignature, R}});
}

FieldTemplate const* InnerObjectFormats::templateForField(FieldDef const& field) const noexcept
{
    Entry const* const entry = findByType(field.code());
    return entry == nullptr ? nullptr : &entry->fields;
}

} // namespace ondine
