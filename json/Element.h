#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Json {

// The JSON layer's own failures: conversions that cannot be made, and index or member
// operations used on an element of the wrong kind.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum ElementType : std::uint8_t {
    typeNull = 0,
    typeInt = 1,
    typeUInt = 2,
    typeReal = 3,
    typeString = 4,
    typeBool = 5,
    typeArray = 6,
    typeObject = 7,
};

// Text with static lifetime. Elements and keys made from it borrow it: it is never copied
// or freed, so building protocol JSON from constant keys costs no allocation.
class StaticText {
public:
    constexpr explicit StaticText(char const* text) : text_(text) {}
    constexpr char const* c_str() const { return text_; }

private:
    char const* text_;
};

// Every copy and release of element texts and member names goes through the allocator that
// activeValueAllocator() names at that moment; replace it before any element owns text.
class ValueAllocator {
public:
    // A length meaning "the whole text up to its NUL" (and 0 for a null text).
    static constexpr unsigned wholeText = 4294967295u;

    virtual ~ValueAllocator();
    virtual char* copyMemberName(char const* name) = 0;
    virtual void freeMemberName(char* name) = 0;
    virtual char* copyStringValue(char const* text, unsigned length) = 0;
    virtual void freeStringValue(char* text) = 0;
};

class DefaultValueAllocator : public ValueAllocator {
public:
    char* copyMemberName(char const* name) override;
    void freeMemberName(char* name) override;
    // Throws std::bad_alloc when memory is exhausted.
    char* copyStringValue(char const* text, unsigned length) override;
    void freeStringValue(char* text) override;
};

// The process-wide allocator pointer; the first call creates the default allocator, which is
// never destroyed.
ValueAllocator*& activeValueAllocator();

class Element {
public:
    class Key {
    public:
        enum Ownership : std::int32_t {
            borrow = 0,    // never owns the name; copies keep the same pointer
            own = 1,       // owns a duplicate made by copyMemberName
            ownOnCopy = 2, // a search key: only a copy that is actually stored duplicates the name
        };

        explicit Key(int index);
        Key(char const* name, Ownership ownership);
        Key(Key const& other);
        ~Key();
        Key& operator=(Key const& other);
        void exchange(Key& other) noexcept;

        bool operator<(Key const& other) const;
        bool operator==(Key const& other) const;

        // The array index when name() is null, otherwise the name's Ownership.
        std::int32_t position() const { return position_; }
        char const* name() const { return name_; }
        bool isBorrowed() const { return name_ != nullptr && position_ == borrow; }

    private:
        char const* name_;
        std::int32_t position_;
    };

    struct Pair;
    class ChildMap;
    class IteratorBase;
    template <typename Derived, typename Child>
    class IteratorOperations;
    class ConstIterator;
    class Iterator;

    // The one shared null: read-only lookups that find nothing return this very object.
    static Element const nullElement;

    constexpr Element() noexcept : payload_{}, kind_(typeNull), owned_(false) {}
    Element(ElementType kind);
    Element(int value);
    Element(unsigned value);
    Element(double value);
    Element(char const* text);
    Element(char const* begin, char const* end);
    Element(StaticText const& text);
    Element(std::string const& text);
    Element(bool value);
    Element(Element const& other);
    Element(Element&& other) noexcept : payload_(other.payload_), kind_(other.kind_), owned_(other.owned_)
    {
        other.payload_ = Payload{};
        other.kind_ = typeNull;
        other.owned_ = false;
    }
    ~Element()
    {
        // Only texts and containers hold anything to release.
        if (kind_ >= typeString)
            release();
    }

    Element& operator=(Element const& other);
    Element& operator=(Element&& other) noexcept
    {
        Element taken(std::move(other));
        exchange(taken);
        return *this;
    }
    void exchange(Element& other) noexcept
    {
        Payload const payload = payload_;
        ElementType const kind = kind_;
        bool const owned = owned_;
        payload_ = other.payload_;
        kind_ = other.kind_;
        owned_ = other.owned_;
        other.payload_ = payload;
        other.kind_ = kind;
        other.owned_ = owned;
    }

    ElementType elementType() const { return kind_; }
    // The raw text of a string element; may be null, which reads as the empty text.
    char const* textPointer() const { return kind_ == typeString ? payload_.text : nullptr; }

    bool holdsNull() const { return kind_ == typeNull; }
    bool holdsBool() const { return kind_ == typeBool; }
    bool holdsInt() const { return kind_ == typeInt; }
    bool holdsUInt() const { return kind_ == typeUInt; }
    bool holdsIntegral() const { return kind_ == typeInt || kind_ == typeUInt || kind_ == typeBool; }
    bool holdsReal() const { return kind_ == typeReal; }
    bool holdsNumber() const { return holdsIntegral() || kind_ == typeReal; }
    bool holdsString() const { return kind_ == typeString; }
    bool holdsArray() const { return kind_ == typeArray; }
    bool holdsArrayOrNull() const { return kind_ == typeArray || kind_ == typeNull; }
    bool holdsObject() const { return kind_ == typeObject; }
    bool holdsObjectOrNull() const { return kind_ == typeObject || kind_ == typeNull; }

    std::string toString() const;
    std::int32_t toInt() const;
    std::uint32_t toUInt() const;
    double toDouble() const;
    bool toBool() const;
    bool convertsTo(ElementType target) const;

    // For an array the largest index present plus one, so gaps of a sparse array count.
    std::uint32_t count() const;
    bool hasContent() const;
    void removeAll();

    // Index operations: for null and array elements only (a null becomes an array); other
    // kinds, and indexes an array cannot hold (above 2147483647), throw Json::error.
    void setCount(unsigned n);
    bool hasIndex(unsigned i) const;
    Element& operator[](unsigned i);
    Element const& operator[](unsigned i) const;
    Element getOr(unsigned i, Element const& fallback) const;
    Element& pushBack(Element const& value);

    // Member operations: for null and object elements only (a null becomes an object);
    // other kinds throw Json::error.
    Element& operator[](char const* name);
    Element& operator[](std::string const& name);
    Element& operator[](StaticText const& name);
    Element& findOrAddMember(char const* name, bool borrowed);
    Element const& operator[](char const* name) const;
    Element const& operator[](std::string const& name) const;
    Element getOr(char const* name, Element const& fallback) const;
    Element getOr(std::string const& name, Element const& fallback) const;
    Element takeMember(char const* name);
    Element takeMember(std::string const& name);
    bool hasMember(char const* name) const;
    bool hasMember(std::string const& name) const;
    std::vector<std::string> memberNames() const;

    ConstIterator begin() const;
    ConstIterator end() const;
    Iterator begin();
    Iterator end();

    std::string toStyledText() const;

    bool operator==(Element const& other) const;
    bool operator<(Element const& other) const;

private:
    friend class DocumentReader;

    union Payload {
        std::int32_t integer;
        std::uint32_t uinteger;
        double real;
        char const* text;
        bool boolean;
        ChildMap* children;
    };

    // Takes the map, which must hold array indexes for typeArray and names for typeObject.
    Element(ElementType kind, ChildMap* children) noexcept;
    void release() noexcept;

    // The child map of an array (or object) element, a null element becoming one first.
    ChildMap& containerOf(ElementType kind);
    // The child map of a container of that kind, or null for a null element.
    ChildMap const* existingChildren(ElementType kind) const;
    Element const& findIndex(unsigned i) const;
    Element const& findMember(char const* name) const;

    Payload payload_;
    ElementType kind_;
    bool owned_ : 1;
};

struct Element::Pair {
    Key key;
    Element child;
};

// The children of an array or object, in key order. A pair stays where it was put until it is
// erased, so a reference to a child outlives insertions and erasures of other children, as in
// a tree; iterators do not. A map made whole at once (a copy, or a container the reader
// finished) holds its pairs, their order and the names the reader decoded in one allocation;
// pairs inserted later are allocated one by one.
class Element::ChildMap {
public:
    using iterator = Pair**;

    // An empty map.
    static ChildMap* create();
    // A deep copy: the keys copied by the key copy rule, the children deeply.
    static ChildMap* copyOf(ChildMap const& other);
    static void destroy(ChildMap* map) noexcept;

    ChildMap(ChildMap const&) = delete;
    ChildMap& operator=(ChildMap const&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() const { return order_; }
    iterator end() const { return order_ + size_; }
    Pair& back() const { return *order_[size_ - 1]; }

    // The first pair whose key is not less than the key.
    iterator lowerBound(Key const& key) const;
    // The pair of an equal key, or end().
    iterator find(Key const& key) const;
    // A pair of a copy of the key and a null child, put at position, which must keep the order.
    Element& insert(iterator position, Key const& key);
    void erase(iterator position) noexcept;
    // Erases every pair from position to the end.
    void eraseFrom(iterator position) noexcept;
    void clear() noexcept { eraseFrom(begin()); }

private:
    // The reader makes each container whole as it closes.
    friend class DocumentReader;

    // Room for that many pairs, put in with placeMember() or placeIndex(), and for nameBytes
    // bytes of their names.
    static ChildMap* withRoom(std::uint32_t pairs, std::size_t nameBytes);
    // The name room of withRoom().
    char* nameRoom() const;
    // Each appends a pair in the room of withRoom() without allocating: a member whose name
    // the caller wrote into nameRoom(), or an array child. The member's key has the ownOnCopy
    // rule: the name stays the map's, and every copy of the key gets a name of its own.
    void placeMember(char const* name, Element&& child) noexcept;
    void placeIndex(std::int32_t index, Element&& child) noexcept;
    // Puts the placed pairs in key order, for pairs that were placed out of it.
    void sortPlaced();

    ChildMap() = default;
    ~ChildMap();

    static ChildMap* allocate(std::uint32_t pairs, std::size_t nameBytes);
    Pair* placedPairs() const;
    bool isPlaced(Pair const* pair) const { return pair >= placedPairs() && pair < placedPairs() + placedRoom_; }
    bool orderIsOwn() const { return order_ != reinterpret_cast<Pair* const*>(this + 1); }
    void destroyPair(Pair* pair) noexcept;

    // The order: pointers to the pairs in key order, capacity_ of them. It starts in this
    // allocation, after the map, and moves to an array of its own once it outgrows that room.
    Pair** order_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    // Pairs of withRoom() and copyOf(), after the first order, and after them the names.
    std::uint32_t placedRoom_ = 0;
};

// A position among the children of an array or object; it holds until its container gains or
// loses a child.
class Element::IteratorBase {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;

    // The key as an element: the member name (copied when the stored key owns it, borrowed
    // when it borrows), or the array index as an int.
    Element keyElement() const;
    // The array index, or 4294967295 for an object member.
    std::uint32_t childIndex() const
    {
        Key const& key = (*position_)->key;
        return key.name() == nullptr ? static_cast<std::uint32_t>(key.position()) : 4294967295u;
    }
    // The member name, or "" for an array child.
    char const* childName() const
    {
        char const* name = (*position_)->key.name();
        return name != nullptr ? name : "";
    }

    void stepForward() { ++position_; }
    void stepBack() { --position_; }
    difference_type distanceTo(IteratorBase const& other) const;
    bool equals(IteratorBase const& other) const
    {
        if (detached_ || other.detached_)
            return detached_ == other.detached_;
        return position_ == other.position_;
    }
    void assignPosition(IteratorBase const& other);

protected:
    IteratorBase() : position_(nullptr), detached_(true) {}
    explicit IteratorBase(ChildMap::iterator position) : position_(position), detached_(false) {}

    ChildMap::iterator position_;
    bool detached_;
};

// The operations both iterators share; Child is Element const for reading, Element for
// changing the children.
template <typename Derived, typename Child>
class Element::IteratorOperations : public IteratorBase {
public:
    using pointer = Child*;
    using reference = Child&;

    Child& child() const { return (*position_)->child; }
    reference operator*() const { return child(); }
    pointer operator->() const { return &child(); }

    Derived& operator++()
    {
        stepForward();
        return static_cast<Derived&>(*this);
    }
    Derived operator++(int)
    {
        Derived before(static_cast<Derived&>(*this));
        stepForward();
        return before;
    }
    Derived& operator--()
    {
        stepBack();
        return static_cast<Derived&>(*this);
    }
    Derived operator--(int)
    {
        Derived before(static_cast<Derived&>(*this));
        stepBack();
        return before;
    }
    bool operator==(IteratorBase const& other) const { return equals(other); }
    bool operator!=(IteratorBase const& other) const { return !equals(other); }

protected:
    IteratorOperations() = default;
    explicit IteratorOperations(ChildMap::iterator position) : IteratorBase(position) {}
};

class Element::ConstIterator : public IteratorOperations<ConstIterator, Element const> {
public:
    ConstIterator() = default;
    explicit ConstIterator(ChildMap::iterator position) : IteratorOperations(position) {}
    ConstIterator(ConstIterator const& other) = default;
    ConstIterator& operator=(ConstIterator const& other)
    {
        assignPosition(other);
        return *this;
    }
    ConstIterator& operator=(IteratorBase const& other)
    {
        assignPosition(other);
        return *this;
    }
};

class Element::Iterator : public IteratorOperations<Iterator, Element> {
public:
    Iterator() = default;
    explicit Iterator(ChildMap::iterator position) : IteratorOperations(position) {}
    Iterator(Iterator const& other) = default;
    Iterator& operator=(Iterator const& other)
    {
        assignPosition(other);
        return *this;
    }
};

inline Element::ConstIterator Element::begin() const
{
    return holdsArray() || holdsObject() ? ConstIterator(payload_.children->begin()) : ConstIterator();
}

inline Element::ConstIterator Element::end() const
{
    return holdsArray() || holdsObject() ? ConstIterator(payload_.children->end()) : ConstIterator();
}

inline Element::Iterator Element::begin()
{
    return holdsArray() || holdsObject() ? Iterator(payload_.children->begin()) : Iterator();
}

inline Element::Iterator Element::end()
{
    return holdsArray() || holdsObject() ? Iterator(payload_.children->end()) : Iterator();
}

} // namespace Json
