/*
 * Checks that each error builder returns exactly makeRpcError with invalidParams and the expected
 * message, so the builders differ only in wording. The cases also fix how paths are joined. A
 * parent and name get a dot between them, and an empty name adds nothing. singletonExpectedError
 * adds "[index]" with no dot. nonObjectInArrayError takes the full path and states the index
 * separately. templateMismatchError names the field definition itself.
 */
#include "protocol/JsonParseErrors.h"
#include "protocol/RpcErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(JsonParseErrors, everyBuilderNamesItsValue)
{
    struct Case {
        Json::Element error;
        char const* message;
    };
    std::vector<Case> const cases = {
        {ondine::notAnObjectError("tx"), "Field 'tx' is not a JSON object."},
        {ondine::notAnObjectError("tx", "Memo"), "Field 'tx.Memo' is not a JSON object."},
        {ondine::notAnObjectError("tx", ""), "Field 'tx' is not a JSON object."},
        {ondine::arrayExpectedError("tx", "Paths[1]"), "Field 'tx.Paths[1]' must be a JSON array."},
        {ondine::badTypeError("tx.Memos.[0].Memo", "MemoType"), "Field 'tx.Memos.[0].Memo.MemoType' has bad type."},
        {ondine::invalidDataError("tx"), "Field 'tx' has invalid data."},
        {ondine::invalidDataError("tx", "Sequence"), "Field 'tx.Sequence' has invalid data."},
        {ondine::outOfRangeError("tx", "TransactionResult"), "Field 'tx.TransactionResult' is out of range."},
        {ondine::stringExpectedError("tx.Paths[0][1]", "issuer"), "Field 'tx.Paths[0][1].issuer' must be a string."},
        {ondine::unknownFieldError("tx", "Bogus"), "Field 'tx.Bogus' is unknown."},
        {ondine::tooDeepError("tx.Memo"), "Field 'tx.Memo' exceeds nesting depth limit."},
        {ondine::nonObjectInArrayError("tx.Memos.[3].Account", 3),
         "Item 'tx.Memos.[3].Account' at index 3 is not an object.  Arrays may only contain objects."},
        {ondine::singletonExpectedError("tx.Memos", 12),
         "Field 'tx.Memos[12]' must be an object with a single key/object value."},
        {ondine::templateMismatchError(ondine::fdSignerEntry),
         "Object 'SignerEntry' contents did not meet requirements for that type."},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.error, ondine::makeRpcError(ondine::RpcErrorCode::invalidParams, c.message)) << c.message;
    // Joining never strips a dot, so an empty parent still gives ".Fee".
    EXPECT_EQ(ondine::jsonFieldName("", ""), "");
    EXPECT_EQ(ondine::jsonFieldName("", "Fee"), ".Fee");
}
