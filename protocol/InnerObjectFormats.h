#pragma once

#include "protocol/KnownFormats.h"

namespace ondine {

// The templates of objects nested in others, keyed by the code of the field that holds them.
class InnerObjectFormats : public KnownFormats<int> {
public:
    static InnerObjectFormats const& singleton();

    // Null for a field without a template (a Memo, for one).
    FieldTemplate const* templateForField(FieldDef const& field) const noexcept;

private:
    InnerObjectFormats();
    void completeTemplate(FieldTemplate& fields) override;
};

} // namespace ondine
