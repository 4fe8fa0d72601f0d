/*
 * Defines the four results that carry no message. Each has severity nothing and its own title and
 * text, so equality, which compares all three fields, tells them apart.
 */
#include "wallet/core/OperationResult.h"

OperationResult const OperationResult::none{"none", "none", Severity::nothing};
OperationResult const OperationResult::callRequestHandlers{"call request handlers", "call request handlers",
                                                           Severity::nothing};
OperationResult const OperationResult::password{"password", "password", Severity::nothing};
OperationResult const OperationResult::wif{"wif", "wif", Severity::nothing};

bool operator==(OperationResult const& a, OperationResult const& b)
{
    return a.severity == b.severity && a.title == b.title && a.text == b.text;
}
