/*
 * Pins down how Json::Element behaves, mostly through tables of elements paired with expected
 * outcomes. It covers conversions to scalars and their error texts, the kind predicates, how texts
 * and member names are copied or borrowed through the process-wide allocator, child indexing,
 * counting and removal, ordering, iteration, and the shared null element. Each actual outcome is
 * rendered as one string, so a failure shows the whole result next to the styled text of the
 * element involved. RecordingAllocator installs itself as the active allocator for its lifetime
 * and restores the previous one when destroyed, so it is declared before the elements whose copies
 * and frees it counts.
 */
#include "json/Element.h"
#include "json/Writers.h"

#include "foundation/LexicalCast.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Json::Element;
using kox::test::jsonArray;
using kox::test::jsonObject;
using Json::StaticText;

namespace {

// Quiet NaN, used to check that integer conversions reject it as out of range and that it compares
// unordered even to itself.
double const notANumber = std::numeric_limits<double>::quiet_NaN();

template <typename T>
std::string describe(T value)
{
    // Precision 17 keeps every digit of integral doubles: 4294967295 prints as 4294967295, where
    // the default precision of 6 would give 4.29497e+09.
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// Non-template overload, preferred for bool, so results read "true"/"false" instead of the 1/0 a
// stream would print.
std::string describe(bool value)
{
    return value ? "true" : "false";
}

// Quotes mark string results, so toString's '0' cannot be mistaken for toInt's 0 and an empty
// result shows as ''.
std::string describe(std::string const& value)
{
    return "'" + value + "'";
}

// The result of a conversion as one comparable text: the value, the Json::error message,
// or "bad cast" for text that is not a number.
template <typename Convert>
std::string outcomeOf(Convert convert)
{
    // The result type of convert selects the describe overload; exceptions become text so a case
    // table can expect errors next to values, and any other exception type escapes and fails the
    // test.
    try {
        return describe(convert());
    } catch (Json::error const& e) {
        return std::string("error: ") + e.what();
    } catch (gorm::BadLexicalCast const&) {
        return "bad cast";
    }
}

// A string-kind element built from the type tag alone, with no text supplied; the tests expect it
// to convert like an empty string but to order before Element("").
Element textless()
{
    return Element(Json::typeString);
}

struct ConversionCase {
    Element value;
    std::string expected;
};

// Streams the styled text of the element on failure, which is the only way to tell which table row
// broke.
void expectConversions(std::vector<ConversionCase> const& cases, std::function<std::string(Element const&)> convert)
{
    for (auto const& c : cases)
        EXPECT_EQ(convert(c.value), c.expected) << c.value.toStyledText();
}

} // namespace

// Reals print with six fixed decimals, so -0.0000004 becomes '-0.000000' and keeps its sign; text
// with an embedded NUL reads only up to the NUL; arrays and objects throw.
TEST(ElementConversion, toString)
{
    expectConversions(
        {
            {Element(), "''"},
            {Element(-2147483647 - 1), "'-2147483648'"},
            {Element(4294967295u), "'4294967295'"},
            {Element(1.5), "'1.500000'"},
            {Element(-0.0000004), "'-0.000000'"},
            {Element(1e22), "'10000000000000000000000.000000'"},
            {Element("abc"), "'abc'"},
            {Element(std::string("ab\0cd", 5)), "'ab'"},
            {textless(), "''"},
            {Element(true), "'true'"},
            {Element(false), "'false'"},
            {jsonArray({1}), "error: Type is not convertible to string"},
            {Element(Json::typeObject), "error: Type is not convertible to string"},
        },
        [](Element const& e) { return outcomeOf([&] { return e.toString(); }); });
}

TEST(ElementConversion, toStringOfAHugeRealKeepsEveryDigit)
{
    // Fixed notation spells out the whole integer part: one sign, 309 integer digits, and
    // ".000000" make 1 + 309 + 7 = 317 characters.
    std::string const text = Element(-DBL_MAX).toString();
    EXPECT_EQ(text.size(), 1u + 309u + 7u);
    EXPECT_EQ(text.substr(0, 8), "-1797693");
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
}

// Reals truncate toward zero, but the range check looks at the real itself, so 2147483647.5 fails
// even though 2147483647 would fit. Text goes through lexical cast: a leading '+' is accepted,
// while fractions, overflow and empty text raise BadLexicalCast instead of Json::error.
TEST(ElementConversion, toInt)
{
    expectConversions(
        {
            {Element(), "0"},
            {Element(-5), "-5"},
            {Element(2147483647u), "2147483647"},
            {Element(2147483648u), "error: integer out of signed integer range"},
            {Element(3.9), "3"},
            {Element(-3.9), "-3"},
            {Element(-2147483648.0), "-2147483648"},
            {Element(2147483647.5), "error: Real out of signed integer range"},
            {Element(-2147483649.0), "error: Real out of signed integer range"},
            {Element(notANumber), "error: Real out of signed integer range"},
            {Element("15"), "15"},
            {Element("+7"), "7"},
            {Element("-2147483648"), "-2147483648"},
            {Element("1.5"), "bad cast"},
            {Element("2147483648"), "bad cast"},
            {Element(""), "bad cast"},
            {textless(), "bad cast"},
            {Element(true), "1"},
            {Element(false), "0"},
            {jsonArray({}), "error: Type is not convertible to int"},
            {Element(Json::typeObject), "error: Type is not convertible to int"},
        },
        [](Element const& e) { return outcomeOf([&] { return e.toInt(); }); });
}

// -0.0 passes because it is not below zero, while -0.5 fails even though it would truncate to 0; a
// leading '-' in text is a bad cast rather than a range error.
TEST(ElementConversion, toUInt)
{
    expectConversions(
        {
            {Element(), "0"},
            {Element(5), "5"},
            {Element(-1), "error: Negative integer can not be converted to unsigned integer"},
            {Element(4294967295u), "4294967295"},
            {Element(-0.5), "error: Real out of unsigned integer range"},
            {Element(-0.0), "0"},
            {Element(4294967295.0), "4294967295"},
            {Element(4294967296.0), "error: Real out of unsigned integer range"},
            {Element(notANumber), "error: Real out of unsigned integer range"},
            {Element("+7"), "7"},
            {Element("-7"), "bad cast"},
            {Element("4294967295"), "4294967295"},
            {Element("4294967296"), "bad cast"},
            {Element(true), "1"},
            {jsonArray({1}), "error: Type is not convertible to uint"},
            {Element(Json::typeObject), "error: Type is not convertible to uint"},
        },
        [](Element const& e) { return outcomeOf([&] { return e.toUInt(); }); });
}

// Unlike toInt and toUInt, text is never parsed here: even "1.5" is refused.
TEST(ElementConversion, toDouble)
{
    expectConversions(
        {
            {Element(), "0"},
            {Element(-3), "-3"},
            {Element(4294967295u), "4294967295"},
            {Element(2.5), "2.5"},
            {Element("1.5"), "error: Type is not convertible to double"},
            {textless(), "error: Type is not convertible to double"},
            {Element(true), "1"},
            {jsonArray({}), "error: Type is not convertible to double"},
            {Element(Json::typeObject), "error: Type is not convertible to double"},
        },
        [](Element const& e) { return outcomeOf([&] { return e.toDouble(); }); });
}

// Numbers are true when nonzero, and NaN counts as nonzero; text is true when non-empty, so "0" is
// true; containers are true when they hold at least one child, whatever its value.
TEST(ElementConversion, toBool)
{
    expectConversions(
        {
            {Element(), "false"},
            {Element(0), "false"},
            {Element(-1), "true"},
            {Element(0u), "false"},
            {Element(0.0), "false"},
            {Element(-0.0), "false"},
            {Element(notANumber), "true"},
            {Element(""), "false"},
            {textless(), "false"},
            {Element("0"), "true"},
            {Element(true), "true"},
            {jsonArray({}), "false"},
            {jsonArray({Element()}), "true"},
            {Element(Json::typeObject), "false"},
            {jsonObject({{"a", Element()}}), "true"},
        },
        [](Element const& e) { return outcomeOf([&] { return e.toBool(); }); });
}

// A failed conversion writes one warning carrying the message before it throws, and the element it
// was called on keeps its value.
TEST(ElementConversion, failedConversionIsLoggedAndLeavesTheElement)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::warning);
    Element const value(-1);
    EXPECT_THROW(value.toUInt(), Json::error);
    EXPECT_EQ(value, Element(-1));
    EXPECT_EQ(capture.texts(), std::vector<std::string>{
                                   "Throwing exception of type Json::error: "
                                   "Negative integer can not be converted to unsigned integer"});
}

TEST(ElementConversion, badNumberTextIsThrownWithoutLogging)
{
    // Even with capture at trace level nothing may be recorded: a bad number text escapes as
    // BadLexicalCast without the logging that Json::error throws get.
    kox::test::ScopedDiagnosticCapture capture(gorm::trace);
    EXPECT_THROW(Element("12a").toInt(), gorm::BadLexicalCast);
    EXPECT_TRUE(capture.texts().empty());
}

// Each character answers convertsTo for one target. For example, -1 gives "01011100": int, real,
// string and bool only. The null target accepts only zero-like values: zero, false, empty text and
// empty containers. Text converts only to string, or also to null when empty, even where toInt
// would parse it.
TEST(ElementConversion, convertsTo)
{
    // One flag per target, in kind order: null, int, uint, real, string, bool, array, object.
    struct Case {
        Element value;
        char const* targets;
    };
    Case const cases[] = {
        {Element(), "11111111"},
        {Element(0), "11111100"},
        {Element(5), "01111100"},
        {Element(-1), "01011100"},
        {Element(0u), "11111100"},
        {Element(2147483647u), "01111100"},
        {Element(2147483648u), "00111100"},
        {Element(0.0), "11111100"},
        {Element(notANumber), "00011100"},
        {Element(-1.5), "01011100"},
        {Element(2147483648.0), "00111100"},
        {Element(4294967296.0), "00011100"},
        {Element(""), "10001000"},
        {textless(), "10001000"},
        {Element("0"), "00001000"},
        {Element(false), "11111100"},
        {Element(true), "01111100"},
        {jsonArray({}), "10000010"},
        {jsonArray({1}), "00000010"},
        {Element(Json::typeObject), "10000001"},
        {jsonObject({{"a", 1}}), "00000001"},
    };
    for (auto const& c : cases) {
        std::string actual;
        // Relies on the type tags typeNull through typeObject being consecutive and in the flag
        // order of the table.
        for (int target = Json::typeNull; target <= Json::typeObject; ++target)
            actual += c.value.convertsTo(static_cast<Json::ElementType>(target)) ? '1' : '0';
        EXPECT_EQ(actual, c.targets) << c.value.toStyledText();
    }
}

// Each kind sets its own flag plus the aggregates. Bool, int and uint count as integral; those and
// real count as number; null counts as both arrayOrNull and objectOrNull. So false gives
// "010010100000": bool, integral, number.
TEST(ElementKind, testsLookAtTheKindOnly)
{
    // Flags: null, bool, int, uint, integral, real, number, string, array, arrayOrNull,
    // object, objectOrNull.
    struct Case {
        Element value;
        char const* flags;
    };
    Case const cases[] = {
        {Element(), "100000000101"},
        {Element(false), "010010100000"},
        {Element(0), "001010100000"},
        {Element(0u), "000110100000"},
        {Element(0.0), "000001100000"},
        {textless(), "000000010000"},
        {jsonArray({}), "000000001100"},
        {Element(Json::typeObject), "000000000011"},
    };
    for (auto const& c : cases) {
        Element const& v = c.value;
        bool const flags[] = {v.holdsNull(),   v.holdsBool(),        v.holdsInt(),         v.holdsUInt(),
                              v.holdsIntegral(), v.holdsReal(),      v.holdsNumber(),      v.holdsString(),
                              v.holdsArray(),  v.holdsArrayOrNull(), v.holdsObject(),      v.holdsObjectOrNull()};
        std::string actual;
        for (bool flag : flags)
            actual += flag ? '1' : '0';
        EXPECT_EQ(actual, c.flags) << v.toStyledText();
    }
}

// ---- texts and their allocator

namespace {

// Counts and records what passes through the allocator, for the tests' lifetime.
class RecordingAllocator : public Json::DefaultValueAllocator {
public:
    // Saves the allocator active at construction and installs this one through the reference that
    // activeValueAllocator returns.
    RecordingAllocator() : previous_(Json::activeValueAllocator()) { Json::activeValueAllocator() = this; }
    // Puts the saved allocator back, so allocator state does not leak from one test into the next.
    ~RecordingAllocator() override { Json::activeValueAllocator() = previous_; }

    // Each override counts or records, then defers to the default implementation, so allocation
    // itself behaves as usual.
    char* copyMemberName(char const* name) override
    {
        ++nameCopies;
        return DefaultValueAllocator::copyMemberName(name);
    }
    char* copyStringValue(char const* text, unsigned length) override
    {
        ++textCopies;
        return DefaultValueAllocator::copyStringValue(text, length);
    }
    void freeStringValue(char* text) override
    {
        // A multiset keeps every freed address, repeats included, so tests can ask both how many
        // frees happened and whether one pointer was freed.
        freed.insert(text);
        DefaultValueAllocator::freeStringValue(text);
    }

    int nameCopies = 0;
    int textCopies = 0;
    std::multiset<void const*> freed;

private:
    // Allocator that was active before construction, restored by the destructor.
    Json::ValueAllocator* previous_;
};

// Static storage with a fixed address, so a test can prove a key or text is borrowed by comparing
// pointers with it.
char const staticAccount[] = "Account";

} // namespace

// wholeText takes the length from the text itself; a shorter length copies that prefix and
// terminates it; a null text still yields a fresh empty string rather than nullptr; freeing
// nullptr is accepted.
TEST(ValueAllocator, defaultAllocatorCopies)
{
    Json::DefaultValueAllocator allocator;
    struct Case {
        char const* text;
        unsigned length;
        std::string expected;
    };
    Case const cases[] = {
        {"abcdef", Json::ValueAllocator::wholeText, "abcdef"},
        {"abcdef", 3, "abc"},
        {"abcdef", 0, ""},
        {nullptr, Json::ValueAllocator::wholeText, ""},
    };
    for (auto const& c : cases) {
        char* copy = allocator.copyStringValue(c.text, c.length);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.text);
        EXPECT_EQ(std::string(copy), c.expected);
        allocator.freeStringValue(copy);
    }
    allocator.freeStringValue(nullptr);
}

// Each call returns the same object, and out of the box that object is a DefaultValueAllocator.
TEST(ValueAllocator, activeAllocatorIsOneProcessWideObject)
{
    Json::ValueAllocator* const first = Json::activeValueAllocator();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Json::activeValueAllocator(), first);
    EXPECT_NE(dynamic_cast<Json::DefaultValueAllocator*>(first), nullptr);
}

// A StaticText element stores the caller's pointer without any copy. Copying such an element makes
// an owned duplicate, exactly one copy, which is freed when the copy dies; the static array itself
// is never passed to free.
TEST(ElementText, staticTextIsBorrowedAndCopiesOwnADuplicate)
{
    RecordingAllocator recorder;
    {
        Element const borrowed{StaticText(staticAccount)};
        EXPECT_EQ(borrowed.textPointer(), staticAccount);
        EXPECT_EQ(recorder.textCopies, 0);
        {
            Element const copy(borrowed);
            EXPECT_NE(copy.textPointer(), staticAccount);
            EXPECT_EQ(copy, borrowed);
            EXPECT_EQ(recorder.textCopies, 1);
        }
        // The single free so far is the inner copy's duplicate, released at the end of its scope.
        EXPECT_EQ(recorder.freed.size(), 1u);
    }
    EXPECT_EQ(recorder.freed.count(staticAccount), 0u);
}

// The pointer-range constructor treats the end as exclusive, so range to range + 5 holds "range";
// a null char pointer still gives a non-null, empty text.
TEST(ElementText, constructorsCopyTheirText)
{
    std::string const withNul("ab\0cd", 5);
    char const range[] = "range-of-bytes";
    struct Case {
        Element value;
        std::string expected;
    };
    Case const cases[] = {
        {Element("plain"), "plain"},
        {Element(range, range + 5), "range"},
        {Element(std::string("from a string")), "from a string"},
        {Element(withNul), "ab"},
        {Element(static_cast<char const*>(nullptr)), ""},
    };
    for (auto const& c : cases) {
        ASSERT_NE(c.value.textPointer(), nullptr);
        EXPECT_EQ(std::string(c.value.textPointer()), c.expected);
    }
}

// Moving hands over the same text pointer and leaves the source null; the only copy is the one
// made by construction, and nothing is freed before the scope ends.
TEST(ElementText, moveTakesTheTextAndLeavesNull)
{
    RecordingAllocator recorder;
    Element source("moved");
    char const* const text = source.textPointer();
    Element target(std::move(source));
    EXPECT_EQ(target.textPointer(), text);
    EXPECT_TRUE(source.holdsNull());
    Element assigned;
    assigned = std::move(target);
    EXPECT_EQ(assigned.textPointer(), text);
    EXPECT_TRUE(target.holdsNull());
    EXPECT_EQ(recorder.textCopies, 1);
    EXPECT_TRUE(recorder.freed.empty());
}

// A StaticText key is stored without a copy; a std::string key is copied once when inserted;
// looking up an existing name never copies; const lookups never insert and return null for a
// missing name.
TEST(ElementText, memberKeysCopyNamesOnlyWhenStored)
{
    RecordingAllocator recorder;
    Element object;
    object[StaticText(staticAccount)] = 1;
    EXPECT_EQ(recorder.nameCopies, 0);

    std::string name = "Fee";
    object[name] = 2;
    EXPECT_EQ(recorder.nameCopies, 1);
    // Changing the caller's string after insertion must not alter the stored key, which owns its
    // own buffer.
    name[0] = 'X'; // the stored key owns its own copy
    object["Fee"] = 3;
    EXPECT_EQ(recorder.nameCopies, 1);

    Element const& constObject = object;
    EXPECT_EQ(constObject["Fee"], Element(3));
    EXPECT_TRUE(constObject["Missing"].holdsNull());
    EXPECT_EQ(recorder.nameCopies, 1);

    // "Account" comes first because member order is byte order and 'A' sorts before 'F'.
    auto it = object.begin();
    EXPECT_STREQ(it.childName(), "Account");
    EXPECT_EQ(it.childName(), staticAccount);
    EXPECT_EQ(it.keyElement().textPointer(), staticAccount);
    ++it;
    EXPECT_STREQ(it.childName(), "Fee");
    // A key element made from an owned name carries its own text, so its pointer differs from the
    // iterator's name.
    Element const ownedKey = it.keyElement();
    EXPECT_STREQ(ownedKey.textPointer(), "Fee");
    EXPECT_NE(ownedKey.textPointer(), it.childName());

    // Copying the object keeps the borrowed name borrowed but duplicates the owned one, so the
    // second child's name has a new address.
    Element const copy(object);
    EXPECT_EQ(copy.begin().childName(), staticAccount);
    EXPECT_NE((++copy.begin()).childName(), it.childName());
    EXPECT_EQ(copy, object);
}

TEST(ElementKey, ordering)
{
    using Key = Element::Key;
    // Names compare byte by byte: uppercase before lowercase, a prefix before the longer name, a
    // byte above the ASCII range after 'z'. The ownership mode never affects the result, and index
    // keys compare as numbers.
    EXPECT_TRUE(Key("B", Key::borrow) < Key("a", Key::borrow));
    EXPECT_TRUE(Key("ab", Key::borrow) < Key("abc", Key::borrow));
    EXPECT_TRUE(Key("z", Key::borrow) < Key("\xC3", Key::borrow));
    EXPECT_FALSE(Key("a", Key::borrow) < Key("a", Key::own));
    EXPECT_TRUE(Key("a", Key::borrow) == Key("a", Key::ownOnCopy));
    EXPECT_TRUE(Key(-1) < Key(0));
    EXPECT_TRUE(Key(2) == Key(2));
    EXPECT_FALSE(Key(3) == Key(2));
}

TEST(ElementKey, copiesFollowTheOwnership)
{
    using Key = Element::Key;
    char const* const name = "name";
    Key const borrowed(name, Key::borrow);
    Key const searching(name, Key::ownOnCopy);
    Key const owning(name, Key::own);

    // A borrowed key's copy keeps the same pointer; an ownOnCopy key's copy switches to own with a
    // fresh buffer; an own key duplicates the name already at construction.
    Key const borrowedCopy(borrowed);
    EXPECT_EQ(borrowedCopy.name(), name);
    EXPECT_TRUE(borrowedCopy.isBorrowed());

    Key const searchingCopy(searching);
    EXPECT_NE(searchingCopy.name(), name);
    EXPECT_EQ(searchingCopy.position(), Key::own);
    EXPECT_NE(owning.name(), name);

    // Assigning an owning key duplicates the name again rather than sharing the source's buffer;
    // an index key is never reported as borrowed.
    Key assigned(7);
    assigned = owning;
    EXPECT_NE(assigned.name(), owning.name());
    EXPECT_STREQ(assigned.name(), "name");
    EXPECT_FALSE(Key(0).isBorrowed());
}

// ---- children

TEST(ElementChildren, indexingANullMakesASparseArray)
{
    // Indexing a null element at 5 turns it into an array whose count is 6 but which stores only
    // that one child.
    Element value;
    value[5u] = 1;
    ASSERT_TRUE(value.holdsArray());
    EXPECT_EQ(value.count(), 6u);
    EXPECT_TRUE(value.hasIndex(3));
    EXPECT_TRUE(value.hasIndex(5));
    EXPECT_FALSE(value.hasIndex(6));
    Element const& constValue = value;
    // Index 3 is within the count yet was never stored, so the const lookup hands back the shared
    // null instead of creating a child.
    EXPECT_EQ(&constValue[3u], &Element::nullElement);
    EXPECT_EQ(constValue[5u], Element(1));
    // Iteration visits stored children only, here just index 5.
    EXPECT_EQ(std::distance(value.begin(), value.end()), 1);

    // pushBack appends at index count(), here 6.
    value.pushBack("next");
    EXPECT_EQ(value.count(), 7u);
    EXPECT_EQ(constValue[6u], Element("next"));
}

TEST(ElementChildren, setCountCreatesOnlyTheLastIndexAndErasesTheRest)
{
    Element value(Json::typeArray);
    // Growing with setCount(n) stores only index n - 1, as a null.
    value.setCount(3);
    EXPECT_EQ(value.count(), 3u);
    ASSERT_EQ(value.begin().distanceTo(value.end()), 1);
    EXPECT_EQ(value.begin().childIndex(), 2u);

    // Shrinking erases every index at or above n, and count follows the highest stored index plus
    // one: with index 2 gone nothing is left, so the count is 0, not 1.
    value.setCount(1);
    EXPECT_EQ(value.count(), 0u);
    EXPECT_EQ(value.begin(), value.end());

    Element filled = jsonArray({1, 2, 3, 4});
    filled.setCount(2);
    EXPECT_EQ(filled, jsonArray({1, 2}));
    filled.setCount(2);
    EXPECT_EQ(filled, jsonArray({1, 2}));
    filled.setCount(0);
    EXPECT_EQ(filled.count(), 0u);

    Element fromNull;
    // Even setCount(0) turns a null element into an empty array.
    fromNull.setCount(0);
    EXPECT_TRUE(fromNull.holdsArray());
}

// Callers hold a reference to one child while they add or take its siblings.
TEST(ElementChildren, aChildStaysInPlaceWhileItsSiblingsComeAndGo)
{
    // Two hundred inserts around "m" and fifty removals must not move it; the count is 1 + 200 -
    // 50 = 151.
    Element object;
    Element& kept = object["m"];
    kept = "kept";
    for (int i = 0; i < 100; ++i) {
        object["a" + std::to_string(i)] = i;
        object["z" + std::to_string(i)] = i;
    }
    for (int i = 0; i < 100; i += 2)
        EXPECT_EQ(object.takeMember("a" + std::to_string(i)), Element(i));
    EXPECT_EQ(&object["m"], &kept);
    EXPECT_EQ(kept, Element("kept"));
    EXPECT_EQ(object.count(), 151u);

    // The array holds indexes 0 through 99, is cut back to 50 and then grows to index 200, giving
    // count 201, while element 0 stays at the same address.
    Element array;
    Element& first = array[0u];
    first = "first";
    for (int i = 1; i < 100; ++i)
        array.pushBack(i);
    array.setCount(50);
    array[200u] = 200;
    EXPECT_EQ(&array[0u], &first);
    EXPECT_EQ(first, Element("first"));
    EXPECT_EQ(array.count(), 201u);
}

TEST(ElementChildren, pushBackOfTheArrayItselfAppendsItsFormerValue)
{
    // The argument is read before the array grows, so the appended child is a copy of the former
    // [1, 2].
    Element value = jsonArray({1, 2});
    value.pushBack(value);
    EXPECT_EQ(value, jsonArray({1, 2, jsonArray({1, 2})}));
}

// The fallback replaces only an absent child, never a stored null; a null element behaves like an
// empty object. In the sparse array, stored index 2 yields null, while unstored index 1 and
// out-of-count index 3 yield the fallback.
TEST(ElementChildren, getOrReplacesOnlyMissingChildren)
{
    Element const object = jsonObject({{"present", Element()}, {"one", 1}});
    Element const fallback("fallback");
    EXPECT_TRUE(object.getOr("present", fallback).holdsNull());
    EXPECT_EQ(object.getOr("one", fallback), Element(1));
    EXPECT_EQ(object.getOr("missing", fallback), fallback);
    EXPECT_EQ(object.getOr(std::string("missing"), fallback), fallback);
    EXPECT_EQ(Element().getOr("missing", fallback), fallback);

    Element sparse;
    sparse[2u] = Element();
    EXPECT_TRUE(sparse.getOr(2u, fallback).holdsNull());
    EXPECT_EQ(sparse.getOr(1u, fallback), fallback);
    EXPECT_EQ(sparse.getOr(3u, fallback), fallback);
}

TEST(ElementChildren, membersComeInByteOrder)
{
    Element object;
    object["b"] = 1;
    object["B"] = 2;
    object["a"] = 3;
    // Byte order puts "B" before "a" and "b"; a null element has no names.
    EXPECT_EQ(object.memberNames(), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_TRUE(Element().memberNames().empty());
}

// takeMember removes and returns the child; a missing name yields null and changes nothing; on a
// null element it does not create an object.
TEST(ElementChildren, takeMember)
{
    Element object = jsonObject({{"a", 1}, {"b", jsonArray({2})}});
    EXPECT_EQ(object.takeMember("b"), jsonArray({2}));
    EXPECT_EQ(object, jsonObject({{"a", 1}}));
    EXPECT_TRUE(object.takeMember(std::string("missing")).holdsNull());
    EXPECT_EQ(object, jsonObject({{"a", 1}}));

    Element null;
    EXPECT_TRUE(null.takeMember("a").holdsNull());
    EXPECT_TRUE(null.holdsNull());
}

// hasMember answers false for every non-object kind instead of throwing.
TEST(ElementChildren, hasMemberAcceptsEveryKind)
{
    Element const object = jsonObject({{"a", Element()}});
    EXPECT_TRUE(object.hasMember("a"));
    EXPECT_TRUE(object.hasMember(std::string("a")));
    EXPECT_FALSE(object.hasMember("b"));
    EXPECT_FALSE(Element().hasMember("a"));
    EXPECT_FALSE(jsonArray({1}).hasMember("a"));
    EXPECT_FALSE(Element("a").hasMember("a"));
}

TEST(ElementChildren, countAndHasContent)
{
    // An array that has been emptied with setCount(0) stays an array but has no content.
    Element erased;
    erased[0u] = 1;
    erased.setCount(0);
    struct Case {
        Element value;
        unsigned count;
        bool content;
    };
    // count counts only children, so scalars give 0; hasContent is false for null, empty text and
    // empty containers, and true for every other scalar, including zeros and false.
    Case const cases[] = {
        {Element(), 0, false},
        {Element(false), 0, true},
        {Element(0), 0, true},
        {Element(0u), 0, true},
        {Element(0.0), 0, true},
        {Element(""), 0, false},
        {textless(), 0, false},
        {Element("x"), 0, true},
        {erased, 0, false},
        {jsonArray({Element(), Element()}), 2, true},
        {Element(Json::typeObject), 0, false},
        {jsonObject({{"a", 1}, {"b", 2}}), 2, true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.value.count(), c.count) << c.value.toStyledText();
        EXPECT_EQ(c.value.hasContent(), c.content) << c.value.toStyledText();
    }
}

// removeAll keeps the container's kind and leaves scalars untouched.
TEST(ElementChildren, removeAllEmptiesOnlyContainers)
{
    Element array = jsonArray({1, 2});
    array.removeAll();
    EXPECT_EQ(array, jsonArray({}));
    Element object = jsonObject({{"a", 1}});
    object.removeAll();
    EXPECT_EQ(object, Element(Json::typeObject));
    Element number(5);
    number.removeAll();
    EXPECT_EQ(number, Element(5));
}

TEST(ElementChildren, copiesAreDeep)
{
    Element original = jsonObject({{"list", jsonArray({1, "two"})}});
    Element copy = original;
    copy["list"][1u] = "changed";
    EXPECT_EQ(original["list"][1u], Element("two"));
    EXPECT_EQ(copy["list"][1u], Element("changed"));
    original = copy;
    EXPECT_EQ(original, copy);
    // Self-assignment must leave the value intact.
    original = original;
    EXPECT_EQ(original, copy);
}

// Index and member operations on the wrong kind, and indexes no array can hold, must throw
// and leave the element as it was: outside JSON reaches them through the parser.
TEST(ElementChildren, wrongKindAndOutOfRangeThrow)
{
    // apply works on a copy of value; after each throw, the copy's kind and value are checked
    // against the table entry.
    struct Case {
        char const* operation;
        Element value;
        std::function<void(Element&)> apply;
        char const* message;
    };
    char const* const notArray = "Element is not an array";
    char const* const notObject = "Element is not an object";
    char const* const outOfRange = "Array index out of range";
    // Gives access to the const overloads, which must throw on the wrong kind rather than return
    // the shared null.
    auto constView = [](Element& e) -> Element const& { return e; };
    // Indexes above 2147483647 are refused even on a null element, which then stays null instead
    // of becoming an array.
    Case const cases[] = {
        {"index", Element(5), [](Element& e) { e[0u]; }, notArray},
        {"index", Element("text"), [](Element& e) { e[1u] = 1; }, notArray},
        {"index", jsonObject({{"a", 1}}), [](Element& e) { e[0u]; }, notArray},
        {"const index", Element(true), [&](Element& e) { constView(e)[0u]; }, notArray},
        {"const index", jsonObject({{"a", 1}}), [&](Element& e) { constView(e)[0u]; }, notArray},
        {"getOr index", Element(1.5), [](Element& e) { e.getOr(0u, Element()); }, notArray},
        {"pushBack", jsonObject({{"a", 1}}), [](Element& e) { e.pushBack(1); }, notArray},
        {"pushBack", Element(7u), [](Element& e) { e.pushBack(1); }, notArray},
        {"setCount", Element("x"), [](Element& e) { e.setCount(2); }, notArray},
        {"member", Element(5), [](Element& e) { e["a"]; }, notObject},
        {"member", jsonArray({1}), [](Element& e) { e["a"] = 1; }, notObject},
        {"member", Element("x"), [](Element& e) { e[std::string("a")]; }, notObject},
        {"member", Element(false), [](Element& e) { e[StaticText("a")]; }, notObject},
        {"findOrAddMember", jsonArray({}), [](Element& e) { e.findOrAddMember("a", true); }, notObject},
        {"const member", jsonArray({1}), [&](Element& e) { constView(e)["a"]; }, notObject},
        {"const member", Element(2), [&](Element& e) { constView(e)[std::string("a")]; }, notObject},
        {"getOr member", jsonArray({1}), [](Element& e) { e.getOr("a", Element()); }, notObject},
        {"takeMember", jsonArray({1}), [](Element& e) { e.takeMember("a"); }, notObject},
        {"takeMember", Element(3), [](Element& e) { e.takeMember(std::string("a")); }, notObject},
        {"memberNames", jsonArray({1}), [](Element& e) { e.memberNames(); }, notObject},
        {"index above int range", Element(), [](Element& e) { e[2147483648u]; }, outOfRange},
        {"index above int range", jsonArray({1}), [](Element& e) { e[4294967295u] = 1; }, outOfRange},
        {"setCount above int range", Element(), [](Element& e) { e.setCount(2147483649u); }, outOfRange},
    };
    for (auto const& c : cases) {
        // Working on a copy keeps the table itself unchanged for the comparisons that follow.
        Element value = c.value;
        try {
            c.apply(value);
            // Reached only when apply returned normally.
            ADD_FAILURE() << c.operation << " did not throw";
        } catch (Json::error const& e) {
            EXPECT_STREQ(e.what(), c.message) << c.operation;
        }
        EXPECT_EQ(value.elementType(), c.value.elementType()) << c.operation;
        EXPECT_EQ(value, c.value) << c.operation;
    }
}

// A wrong-kind access writes the same kind of warning as a failed conversion before it throws.
TEST(ElementChildren, wrongKindIsLoggedThroughTheThrowHelper)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::warning);
    Element number(1);
    EXPECT_THROW(number["a"], Json::error);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Throwing exception of type Json::error: Element is not an object"});
}

TEST(ElementChildren, largestIndexesStayInside)
{
    Element value;
    // Index 2147483647 is the largest allowed and gives count 2147483648; pushBack would need
    // index 2147483648, so it throws and the count stays as it was.
    value[2147483647u] = 1;
    EXPECT_EQ(value.count(), 2147483648u);
    EXPECT_THROW(value.pushBack(2), Json::error);
    EXPECT_EQ(value.count(), 2147483648u);
    Element const& constValue = value;
    // Const lookups and getOr beyond the range do not throw, unlike mutable indexing: they give
    // the shared null or the fallback.
    EXPECT_EQ(&constValue[2147483648u], &Element::nullElement);
    EXPECT_EQ(&constValue[4294967295u], &Element::nullElement);
    EXPECT_EQ(value.getOr(4294967295u, Element(9)), Element(9));

    Element counted;
    // setCount(2147483648) is allowed, since it stores index 2147483647.
    counted.setCount(2147483648u);
    EXPECT_EQ(counted.count(), 2147483648u);
}

// ---- comparison

TEST(ElementComparison, equalityAndOrder)
{
    // Integers compare by value across signedness. Otherwise elements of different kinds order by
    // kind, whatever their values: integers, then reals, then bools, then strings, arrays and
    // objects. Arrays and objects compare by count first, so [1] < [0, 0]; for objects with equal
    // counts, a member with a lower name orders first ahead of any value, as {"a": 9} < {"b": 0}.
    struct Case {
        Element a;
        Element b;
        char const* relation; // "==", "<", ">" or "unordered" (unequal and neither less)
    };
    Case const cases[] = {
        {Element(), Element(), "=="},
        {Element(5), Element(5u), "=="},
        {Element(-1), Element(0u), "<"},
        {Element(-1), Element(4294967295u), "<"},
        {Element(2147483647), Element(2147483648u), "<"},
        {Element(1), Element(true), "<"},
        {Element(1), Element(1.0), "<"},
        {Element(1e300), Element(true), "<"},
        {Element(false), Element(-5.0), ">"},
        {Element(notANumber), Element(notANumber), "unordered"},
        {Element(0.0), Element(-0.0), "=="},
        {textless(), textless(), "=="},
        {textless(), Element(""), "<"},
        {Element("B"), Element("a"), "<"},
        {Element("ab"), Element("abc"), "<"},
        {Element("\xC3"), Element("z"), ">"},
        {Element(StaticText("same")), Element("same"), "=="},
        {Element("text"), jsonArray({}), "<"},
        {jsonArray({}), Element(Json::typeObject), "<"},
        {jsonArray({1, 2}), jsonArray({1, 2}), "=="},
        {jsonArray({1}), jsonArray({0, 0}), "<"},
        {jsonArray({1, 2}), jsonArray({1, 3}), "<"},
        {jsonArray({1, 2}), jsonArray({1u, 2u}), "=="},
        {jsonObject({{"a", 1}}), jsonObject({{"a", 1}}), "=="},
        {jsonObject({{"a", 2}}), jsonObject({{"a", 1}}), ">"},
        {jsonObject({{"a", 9}}), jsonObject({{"b", 0}}), "<"},
        {jsonObject({{"a", jsonArray({1})}}), jsonObject({{"a", jsonArray({1, 2})}}), "<"},
    };
    for (auto const& c : cases) {
        // "unordered" means neither equal nor less in either direction, which NaN produces.
        std::string relation = c.a == c.b ? "==" : c.a < c.b ? "<" : c.b < c.a ? ">" : "unordered";
        EXPECT_EQ(relation, c.relation) << c.a.toStyledText() << " vs " << c.b.toStyledText();
        // Every case also checks that equality is symmetric and that a and b are never each less
        // than the other.
        EXPECT_EQ(c.a == c.b, c.b == c.a);
        EXPECT_FALSE(c.a < c.b && c.b < c.a);
    }

    // sparseLow stores index 0 and has count 1; sparseHigh stores index 1 and has count 2.
    Element sparseLow;
    sparseLow[0u] = 1;
    Element sparseHigh;
    sparseHigh[1u] = 1;
    EXPECT_TRUE(sparseLow < sparseHigh);
    EXPECT_FALSE(sparseLow == sparseHigh);
}

// ---- iteration

TEST(ElementIteration, walksChildrenInKeyOrder)
{
    Element object = jsonObject({{"b", 2}, {"a", 1}});
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) {
        names.push_back(it.childName());
        // Members report the largest unsigned value as their index, and their key element is the
        // name as a string.
        EXPECT_EQ(it.childIndex(), 4294967295u);
        EXPECT_EQ(it.keyElement(), Element(it.childName()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

    // Array children report an empty name, and their key element is the index as an int element.
    Element sparse;
    sparse[1u] = "one";
    sparse[4u] = "four";
    std::vector<unsigned> indexes;
    for (auto it = sparse.begin(); it != sparse.end(); ++it) {
        indexes.push_back(it.childIndex());
        EXPECT_STREQ(it.childName(), "");
        EXPECT_EQ(it.keyElement(), Element(static_cast<int>(it.childIndex())));
        EXPECT_TRUE(it.keyElement().holdsInt());
    }
    EXPECT_EQ(indexes, (std::vector<unsigned>{1, 4}));

    // end() can be stepped back; stepBack moves one stored child back like --, and distanceTo
    // counts stored children only.
    auto last = sparse.end();
    --last;
    EXPECT_EQ(*last, Element("four"));
    last.stepBack();
    EXPECT_EQ(last, sparse.begin());
    EXPECT_EQ(sparse.begin().distanceTo(sparse.end()), 2);
}

TEST(ElementIteration, mutableIteratorsChangeChildren)
{
    Element array = jsonArray({1, 2, 3});
    for (Element& child : array)
        child = Element(child.toInt() * 10);
    EXPECT_EQ(array, jsonArray({10, 20, 30}));

    Element const& constArray = array;
    int sum = 0;
    for (Element const& child : constArray)
        sum += child.toInt();
    EXPECT_EQ(sum, 60);
}

TEST(ElementIteration, scalarsGiveDetachedIterators)
{
    // A scalar's begin equals its end, but such iterators do not compare equal to those of an
    // actual empty array.
    for (Element const& scalar : {Element(), Element(1), Element("x")}) {
        EXPECT_EQ(scalar.begin(), scalar.end());
        EXPECT_EQ(scalar.begin().distanceTo(scalar.end()), 0);
        EXPECT_NE(scalar.begin(), jsonArray({}).begin());
    }
}

TEST(ElementIteration, anAssignedDefaultIteratorReachesTheEnd)
{
    Element const array = jsonArray({1, 2});
    Element::ConstIterator it;
    it = array.begin();
    int steps = 0;
    // The step limit stops the loop if the assigned iterator never reaches end.
    for (; it != array.end() && steps < 10; ++it)
        ++steps;
    EXPECT_EQ(steps, 2);

    Element::Iterator detached;
    Element mutableArray = array;
    detached = mutableArray.end();
    EXPECT_EQ(detached, mutableArray.end());
    // A default-constructed ConstIterator compares equal to the end of a null element.
    it = Element::ConstIterator();
    EXPECT_EQ(it, Element().end());
}

TEST(ElementNull, lookupsThatFindNothingReturnTheSharedNull)
{
    Element const null;
    Element const object = jsonObject({{"a", 1}});
    Element const array = jsonArray({1});
    EXPECT_TRUE(Element::nullElement.holdsNull());
    // Every lookup that finds nothing returns the address of the one shared nullElement, while a
    // found child has its own address.
    EXPECT_EQ(&null["a"], &Element::nullElement);
    EXPECT_EQ(&null[0u], &Element::nullElement);
    EXPECT_EQ(&object["b"], &Element::nullElement);
    EXPECT_EQ(&array[1u], &Element::nullElement);
    EXPECT_NE(&object["a"], &Element::nullElement);
}
