/*
 * Implements the element value: a kind tag with a payload that is a number, a bool, a text pointer
 * or a pointer to a child map. Owned texts and member names are copied and freed through the
 * active value allocator, while borrowed texts stay the caller's. Arrays and objects keep their
 * children in one map ordered by key, an index for arrays and a name for objects, so lookups
 * search it and a key after the last one is appended. Reading a null element or a missing child
 * yields the shared nullElement, while writing turns a null element into the container it needs.
 */
#include "json/Element.h"

#include "foundation/Exceptions.h"
#include "foundation/LexicalCast.h"
#include "json/TextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Json {

// Start-up order matters: the shared null first, then the default allocator, so that both
// exist before any element elsewhere copies text.
Element const Element::nullElement;

namespace {

// Calling it here creates the default allocator while this file's statics start up; the variable
// is not read in this file.
[[maybe_unused]] ValueAllocator* const startupAllocator = activeValueAllocator();

// The largest index an array can hold: keys store indexes as signed 32-bit numbers.
constexpr unsigned maxIndex = 2147483647u;

// Looked up at each use, so a newly installed active allocator serves every later copy and free.
ValueAllocator& allocator()
{
    return *activeValueAllocator();
}

// A string element whose text is null reads as empty.
char const* textOrEmpty(char const* text)
{
    return text != nullptr ? text : "";
}

// Any kind other than array is reported as not an object.
[[noreturn]] void throwWrongKind(ElementType kind)
{
    ondine::throwWithLog<error>(kind == typeArray ? "Element is not an array" : "Element is not an object");
}

// Indexes above 2147483647 throw; 2147483647 itself is the last one accepted.
int checkedIndex(unsigned i)
{
    if (i > maxIndex)
        ondine::throwWithLog<error>("Array index out of range");
    return static_cast<int>(i);
}

Element& findOrInsert(Element::ChildMap& children, Element::Key const& key)
{
    // Arrays grow at their end and builders add members mostly in order: a key after the
    // last one goes in without a search.
    if (children.empty() || children.back().key < key)
        return children.insert(children.end(), key);
    // Otherwise the search finds the first key not below key: an equal key is returned, or else
    // the new key goes in before that position, keeping the order.
    auto const position = children.lowerBound(key);
    if (position != children.end() && (*position)->key == key)
        return (*position)->child;
    return children.insert(position, key);
}

Element const& findIn(Element::ChildMap const* children, Element::Key const& key)
{
    // A null element has no map and finds nothing.
    if (children == nullptr)
        return Element::nullElement;
    auto const position = children->find(key);
    // A missing child yields the shared null, whose address callers compare to tell it from a
    // stored child.
    return position != children->end() ? (*position)->child : Element::nullElement;
}

} // namespace

// ---- allocator

ValueAllocator::~ValueAllocator() = default;

char* DefaultValueAllocator::copyMemberName(char const* name)
{
    // Names are copied whole, up to their NUL.
    return copyStringValue(name, wholeText);
}

void DefaultValueAllocator::freeMemberName(char* name)
{
    freeStringValue(name);
}

char* DefaultValueAllocator::copyStringValue(char const* text, unsigned length)
{
    // wholeText asks for the length to be measured; a null text gives an empty copy.
    if (length == wholeText)
        length = text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0;
    // The terminator is added in size_t, so the largest unsigned length cannot wrap around to
    // zero.
    auto* copy = static_cast<char*>(std::malloc(std::size_t{length} + 1));
    // Fails the way operator new would.
    if (copy == nullptr)
        throw std::bad_alloc();
    // Copies by length, so bytes after a NUL come along; the terminator is always written.
    if (text != nullptr && length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void DefaultValueAllocator::freeStringValue(char* text)
{
    if (text != nullptr)
        std::free(text);
}

ValueAllocator*& activeValueAllocator()
{
    // Made on the first call, so it exists whenever a static element elsewhere needs it; callers
    // can assign through the returned reference to install another allocator.
    static ValueAllocator* active = new DefaultValueAllocator;
    return active;
}

// ---- keys

Element::Key::Key(int index) : name_(nullptr), position_(index) {}

// For name keys, position_ holds the ownership mode instead of an index; only own copies the name
// at once, while borrow and ownOnCopy keep the caller's pointer.
Element::Key::Key(char const* name, Ownership ownership)
    : name_(ownership == own ? allocator().copyMemberName(name) : name), position_(ownership)
{
}

Element::Key::Key(Key const& other) : name_(other.name_), position_(other.position_)
{
    // A copy of any name key that is not borrowed copies the name and owns it, so a key made with
    // ownOnCopy from a caller's temporary text gets text of its own once copied.
    if (name_ != nullptr && position_ != borrow) {
        name_ = allocator().copyMemberName(other.name_);
        position_ = own;
    }
}

Element::Key::~Key()
{
    // Only names this key copied are freed; borrowed and ownOnCopy names belong to others.
    if (name_ != nullptr && position_ == own)
        allocator().freeMemberName(const_cast<char*>(name_));
}

Element::Key& Element::Key::operator=(Key const& other)
{
    // The copy is made before anything changes, so self-assignment works and the old name is freed
    // by the copy's destructor.
    Key copy(other);
    exchange(copy);
    return *this;
}

void Element::Key::exchange(Key& other) noexcept
{
    std::swap(name_, other.name_);
    std::swap(position_, other.position_);
}

bool Element::Key::operator<(Key const& other) const
{
    // A key with a name compares by name, so the other key must have one too; arrays hold only
    // index keys and objects only name keys.
    if (name_ != nullptr)
        return std::strcmp(name_, other.name_) < 0;
    return position_ < other.position_;
}

bool Element::Key::operator==(Key const& other) const
{
    if (name_ != nullptr)
        return std::strcmp(name_, other.name_) == 0;
    return position_ == other.position_;
}

// ---- construction

Element::Element(ElementType kind) : payload_{}, kind_(kind), owned_(false)
{
    // Arrays and objects get an empty map at once, so their children pointer is set from the
    // start.
    if (kind == typeArray || kind == typeObject)
        payload_.children = ChildMap::create();
}

Element::Element(ElementType kind, ChildMap* children) noexcept : payload_{}, kind_(kind), owned_(false)
{
    // Takes over a map built by the caller; release() destroys it along with the element.
    payload_.children = children;
}

Element::Element(int value) : Element()
{
    kind_ = typeInt;
    payload_.integer = value;
}

Element::Element(unsigned value) : Element()
{
    kind_ = typeUInt;
    payload_.uinteger = value;
}

Element::Element(double value) : Element()
{
    kind_ = typeReal;
    payload_.real = value;
}

Element::Element(char const* text) : Element()
{
    // The text is copied up to its NUL; null gives an empty string.
    payload_.text = allocator().copyStringValue(text, ValueAllocator::wholeText);
    kind_ = typeString;
    owned_ = true;
}

Element::Element(char const* begin, char const* end) : Element()
{
    // Copies exactly end - begin bytes.
    payload_.text = allocator().copyStringValue(begin, static_cast<unsigned>(end - begin));
    kind_ = typeString;
    owned_ = true;
}

Element::Element(StaticText const& text) : Element()
{
    kind_ = typeString;
    // Borrowed: owned_ stays false, so this text is never freed here and must outlive the element.
    payload_.text = text.c_str();
}

Element::Element(std::string const& text) : Element()
{
    payload_.text = allocator().copyStringValue(text.data(), static_cast<unsigned>(text.size()));
    kind_ = typeString;
    owned_ = true;
}

Element::Element(bool value) : Element()
{
    kind_ = typeBool;
    payload_.boolean = value;
}

// Scalars come over with the payload copy; only text and children need deep copies, and a borrowed
// text is copied so that the copy owns it.
Element::Element(Element const& other) : payload_(other.payload_), kind_(other.kind_), owned_(false)
{
    switch (kind_) {
    case typeString:
        // A null text stays null and unowned.
        if (other.payload_.text != nullptr) {
            payload_.text = allocator().copyStringValue(other.payload_.text, ValueAllocator::wholeText);
            owned_ = true;
        }
        break;
    case typeArray:
    case typeObject:
        // A full copy of the children, so the two trees share nothing.
        payload_.children = ChildMap::copyOf(*other.payload_.children);
        break;
    default:
        break;
    }
}

void Element::release() noexcept
{
    switch (kind_) {
    case typeString:
        // Borrowed texts are left alone.
        if (owned_)
            allocator().freeStringValue(const_cast<char*>(payload_.text));
        break;
    case typeArray:
    case typeObject:
        ChildMap::destroy(payload_.children);
        break;
    default:
        break;
    }
}

Element& Element::operator=(Element const& other)
{
    // Copy first, then swap: the old value leaves with copy at the end of scope, and a copy that
    // throws leaves this element as it was.
    Element copy(other);
    exchange(copy);
    return *this;
}

// ---- conversions

std::string Element::toString() const
{
    switch (kind_) {
    case typeNull:
        // Null converts to an empty string; arrays and objects throw.
        return "";
    case typeInt:
        return formatInt(payload_.integer);
    case typeUInt:
        return formatUInt(payload_.uinteger);
    case typeReal:
        return formatFixed(payload_.real);
    case typeString:
        return textOrEmpty(payload_.text);
    case typeBool:
        return payload_.boolean ? "true" : "false";
    default:
        ondine::throwWithLog<error>("Type is not convertible to string");
    }
}

std::int32_t Element::toInt() const
{
    switch (kind_) {
    case typeNull:
        return 0;
    case typeInt:
        return payload_.integer;
    case typeUInt:
        // Values above 2147483647 would turn negative as an int, so they throw.
        if (payload_.uinteger > maxIndex)
            ondine::throwWithLog<error>("integer out of signed integer range");
        return static_cast<std::int32_t>(payload_.uinteger);
    case typeReal:
        // Written so that NaN fails the test as well.
        if (!(payload_.real >= -2147483648.0 && payload_.real <= 2147483647.0))
            ondine::throwWithLog<error>("Real out of signed integer range");
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int32_t>(payload_.real);
    case typeString:
        // Texts are parsed by lexicalConvert, which decides what a bad text does.
        return gorm::lexicalConvert<std::int32_t>(std::string(textOrEmpty(payload_.text)));
    case typeBool:
        return payload_.boolean ? 1 : 0;
    default:
        ondine::throwWithLog<error>("Type is not convertible to int");
    }
}

std::uint32_t Element::toUInt() const
{
    switch (kind_) {
    case typeNull:
        return 0;
    case typeInt:
        if (payload_.integer < 0)
            ondine::throwWithLog<error>("Negative integer can not be converted to unsigned integer");
        return static_cast<std::uint32_t>(payload_.integer);
    case typeUInt:
        return payload_.uinteger;
    case typeReal:
        if (!(payload_.real >= 0.0 && payload_.real <= 4294967295.0))
            ondine::throwWithLog<error>("Real out of unsigned integer range");
        // The same truncation applies: 3.7 gives 3.
        return static_cast<std::uint32_t>(payload_.real);
    case typeString:
        return gorm::lexicalConvert<std::uint32_t>(std::string(textOrEmpty(payload_.text)));
    case typeBool:
        return payload_.boolean ? 1 : 0;
    default:
        ondine::throwWithLog<error>("Type is not convertible to uint");
    }
}

double Element::toDouble() const
{
    switch (kind_) {
    case typeNull:
        return 0.0;
    case typeInt:
        return payload_.integer;
    case typeUInt:
        return payload_.uinteger;
    case typeReal:
        return payload_.real;
    case typeBool:
        return payload_.boolean ? 1.0 : 0.0;
    // Strings do not convert to double, unlike with toInt and toUInt.
    default:
        ondine::throwWithLog<error>("Type is not convertible to double");
    }
}

bool Element::toBool() const
{
    switch (kind_) {
    case typeInt:
        return payload_.integer != 0;
    case typeUInt:
        return payload_.uinteger != 0;
    case typeReal:
        return payload_.real != 0.0;
    case typeString:
        // True for any non-empty text, so a text reading false still gives true.
        return payload_.text != nullptr && payload_.text[0] != '\0';
    case typeBool:
        return payload_.boolean;
    case typeArray:
    case typeObject:
        return !payload_.children->empty();
    default:
        // Null gives false.
        return false;
    }
}

bool Element::convertsTo(ElementType target) const
{
    switch (kind_) {
    case typeNull:
        // Null converts to every kind.
        return true;
    case typeInt:
        // A number converts to null only when it is zero.
        if (target == typeNull)
            return payload_.integer == 0;
        if (target == typeUInt)
            return payload_.integer >= 0;
        // Other targets are accepted when they come no later than typeBool in the kind order.
        return target <= typeBool;
    case typeUInt:
        if (target == typeNull)
            return payload_.uinteger == 0;
        if (target == typeInt)
            return payload_.uinteger <= maxIndex;
        return target <= typeBool;
    case typeReal:
        if (target == typeNull)
            return payload_.real == 0.0;
        if (target == typeInt)
            return payload_.real >= -2147483648.0 && payload_.real <= 2147483647.0;
        if (target == typeUInt)
            return payload_.real >= 0.0 && payload_.real <= 4294967295.0;
        return target <= typeBool;
    case typeString:
        // Texts convert to string, and to null only when empty.
        return target == typeString || (target == typeNull && !hasContent());
    case typeBool:
        if (target == typeNull)
            return !payload_.boolean;
        return target <= typeBool;
    case typeArray:
    case typeObject:
        // A container converts to its own kind, or to null when empty.
        return target == kind_ || (target == typeNull && payload_.children->empty());
    default:
        return false;
    }
}

// ---- children

std::uint32_t Element::count() const
{
    switch (kind_) {
    case typeArray:
        if (payload_.children->empty())
            return 0;
        // Arrays may have gaps: the count is the highest index stored plus one, so an empty array
        // after a[5] = x counts 6 with one child stored.
        return static_cast<std::uint32_t>(payload_.children->back().key.position()) + 1;
    case typeObject:
        // Objects count their members.
        return static_cast<std::uint32_t>(payload_.children->size());
    default:
        return 0;
    }
}

bool Element::hasContent() const
{
    switch (kind_) {
    case typeNull:
        return false;
    case typeString:
        return payload_.text != nullptr && payload_.text[0] != '\0';
    case typeArray:
    case typeObject:
        return count() != 0;
    default:
        // Numbers and bools always have content, zero and false included.
        return true;
    }
}

void Element::removeAll()
{
    // Other kinds are left unchanged.
    if (kind_ == typeArray || kind_ == typeObject)
        payload_.children->clear();
}

Element::ChildMap& Element::containerOf(ElementType kind)
{
    // Writing to a null element turns it into an empty container of the kind asked for; any other
    // kind throws.
    if (kind_ == typeNull)
        *this = Element(kind);
    else if (kind_ != kind)
        throwWrongKind(kind);
    return *payload_.children;
}

Element::ChildMap const* Element::existingChildren(ElementType kind) const
{
    // Reading from null finds nothing instead of throwing.
    if (kind_ == typeNull)
        return nullptr;
    if (kind_ != kind)
        throwWrongKind(kind);
    return payload_.children;
}

void Element::setCount(unsigned n)
{
    // Only arrays and null can take a count.
    if (!holdsArrayOrNull())
        throwWrongKind(typeArray);
    // The last index, n - 1, must fit an index.
    if (n != 0)
        checkedIndex(n - 1);
    ChildMap& children = containerOf(typeArray);
    std::uint32_t const current = count();
    if (n == 0)
        children.clear();
    else if (n > current)
        findOrInsert(children, Key(static_cast<int>(n - 1)));
    else if (n < current)
        children.eraseFrom(children.lowerBound(Key(static_cast<int>(n))));
}

bool Element::hasIndex(unsigned i) const
{
    return i < count();
}

Element& Element::operator[](unsigned i)
{
    if (!holdsArrayOrNull())
        throwWrongKind(typeArray);
    Key const key(checkedIndex(i));
    // A missing index is inserted as null and returned for writing.
    return findOrInsert(containerOf(typeArray), key);
}

Element const& Element::findIndex(unsigned i) const
{
    // The kind is checked first, so a non-array throws even for an index out of range.
    ChildMap const* children = existingChildren(typeArray);
    // An index that no key can hold is simply absent.
    if (i > maxIndex)
        return nullElement;
    return findIn(children, Key(static_cast<int>(i)));
}

Element const& Element::operator[](unsigned i) const
{
    return findIndex(i);
}

Element Element::getOr(unsigned i, Element const& fallback) const
{
    Element const& found = findIndex(i);
    // Addresses tell a missing child from a stored null: a child that is present but null comes
    // back as null, not as fallback.
    return &found == &nullElement ? fallback : found;
}

Element& Element::pushBack(Element const& value)
{
    // Copied first: the value may be this very array, which the insertion changes.
    Element copy(value);
    // count() is one past the highest index, so the value goes after any gap.
    Element& child = (*this)[count()];
    child = std::move(copy);
    return child;
}

Element& Element::findOrAddMember(char const* name, bool borrowed)
{
    ChildMap& children = containerOf(typeObject);
    // StaticText names are borrowed because they stay in place; other names are copied once the
    // key is stored.
    return findOrInsert(children, Key(name, borrowed ? Key::borrow : Key::ownOnCopy));
}

Element& Element::operator[](char const* name)
{
    return findOrAddMember(name, false);
}

Element& Element::operator[](std::string const& name)
{
    return findOrAddMember(name.c_str(), false);
}

Element& Element::operator[](StaticText const& name)
{
    return findOrAddMember(name.c_str(), true);
}

Element const& Element::findMember(char const* name) const
{
    // A borrowed key for the search, so nothing is copied.
    return findIn(existingChildren(typeObject), Key(name, Key::borrow));
}

Element const& Element::operator[](char const* name) const
{
    return findMember(name);
}

Element const& Element::operator[](std::string const& name) const
{
    return findMember(name.c_str());
}

Element Element::getOr(char const* name, Element const& fallback) const
{
    Element const& found = findMember(name);
    return &found == &nullElement ? fallback : found;
}

Element Element::getOr(std::string const& name, Element const& fallback) const
{
    return getOr(name.c_str(), fallback);
}

Element Element::takeMember(char const* name)
{
    ChildMap const* existing = existingChildren(typeObject);
    // A null element has nothing to take.
    if (existing == nullptr)
        return Element();
    ChildMap& children = *payload_.children;
    auto const position = children.find(Key(name, Key::borrow));
    if (position == children.end())
        return Element();
    // The child is moved out before its pair is erased.
    Element taken(std::move((*position)->child));
    children.erase(position);
    return taken;
}

Element Element::takeMember(std::string const& name)
{
    return takeMember(name.c_str());
}

bool Element::hasMember(char const* name) const
{
    // Tested as an object first, so other kinds answer false instead of throwing.
    return holdsObject() && &findMember(name) != &nullElement;
}

bool Element::hasMember(std::string const& name) const
{
    return hasMember(name.c_str());
}

std::vector<std::string> Element::memberNames() const
{
    std::vector<std::string> names;
    ChildMap const* children = existingChildren(typeObject);
    if (children == nullptr)
        return names;
    names.reserve(children->size());
    // Names come in the map's key order, not in the order they were added.
    for (Pair const* pair : *children)
        names.emplace_back(pair->key.name());
    return names;
}

// ---- comparison

namespace {

int compareTexts(char const* a, char const* b)
{
    // The same pointer, both null included, is equal; a null text sorts before any other.
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    return std::strcmp(a, b);
}

} // namespace

bool Element::operator==(Element const& other) const
{
    if (kind_ != other.kind_) {
        // An int and a uint are equal by value: 5 equals 5u, and no negative int equals any uint.
        if (kind_ == typeInt && other.kind_ == typeUInt)
            return payload_.integer >= 0 && static_cast<std::uint32_t>(payload_.integer) == other.payload_.uinteger;
        // Swapped, so the case above handles it.
        if (kind_ == typeUInt && other.kind_ == typeInt)
            return other == *this;
        // Any other pair of different kinds is unequal, even 1 and 1.0.
        return false;
    }
    switch (kind_) {
    case typeNull:
        return true;
    case typeInt:
        return payload_.integer == other.payload_.integer;
    case typeUInt:
        return payload_.uinteger == other.payload_.uinteger;
    case typeReal:
        return payload_.real == other.payload_.real;
    case typeString:
        return compareTexts(payload_.text, other.payload_.text) == 0;
    case typeBool:
        return payload_.boolean == other.payload_.boolean;
    case typeArray:
    case typeObject:
        // Sizes first, then each pair in map order, key and child, recursing into nested
        // containers.
        return payload_.children->size() == other.payload_.children->size()
            && std::equal(payload_.children->begin(), payload_.children->end(), other.payload_.children->begin(),
                          [](Pair const* a, Pair const* b) { return a->key == b->key && a->child == b->child; });
    default:
        return false;
    }
}

bool Element::operator<(Element const& other) const
{
    if (kind_ != other.kind_) {
        if (kind_ == typeInt && other.kind_ == typeUInt)
            return payload_.integer < 0 || static_cast<std::uint32_t>(payload_.integer) < other.payload_.uinteger;
        if (kind_ == typeUInt && other.kind_ == typeInt)
            return other.payload_.integer >= 0 && payload_.uinteger < static_cast<std::uint32_t>(other.payload_.integer);
        // Other mixed kinds order by kind, so an element of an earlier kind in the enumeration
        // sorts first.
        return kind_ < other.kind_;
    }
    switch (kind_) {
    case typeInt:
        return payload_.integer < other.payload_.integer;
    case typeUInt:
        return payload_.uinteger < other.payload_.uinteger;
    case typeReal:
        return payload_.real < other.payload_.real;
    case typeString:
        return compareTexts(payload_.text, other.payload_.text) < 0;
    case typeBool:
        return payload_.boolean < other.payload_.boolean;
    case typeArray:
    case typeObject: {
        ChildMap const& mine = *payload_.children;
        ChildMap const& theirs = *other.payload_.children;
        if (mine.size() != theirs.size())
            return mine.size() < theirs.size();
        return std::lexicographical_compare(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                                            [](Pair const* a, Pair const* b) {
                                                if (a->key < b->key)
                                                    return true;
                                                if (b->key < a->key)
                                                    return false;
                                                return a->child < b->child;
                                            });
    }
    default:
        // Null is never less than null.
        return false;
    }
}

// ---- iterators

Element Element::IteratorBase::keyElement() const
{
    Key const& key = (*position_)->key;
    // An index key gives an int element.
    if (key.name() == nullptr)
        return Element(key.position());
    if (key.isBorrowed())
        return Element(StaticText(key.name()));
    return Element(key.name());
}

Element::IteratorBase::difference_type Element::IteratorBase::distanceTo(IteratorBase const& other) const
{
    // A detached iterator has no position to measure from, so the distance is 0.
    if (detached_ || other.detached_)
        return 0;
    return other.position_ - position_;
}

void Element::IteratorBase::assignPosition(IteratorBase const& other)
{
    // The flag travels with the position: an iterator that kept "detached" after taking a
    // real position would never compare equal to end() and would walk off the map.
    position_ = other.position_;
    detached_ = other.detached_;
}

} // namespace Json
