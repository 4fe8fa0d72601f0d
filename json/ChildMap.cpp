/*
 * Keeps a collection's children as key–element pairs, reached through an array of pair pointers
 * sorted by key so that find and insert can binary-search it. allocate makes one block: the map,
 * that pointer array, room for pairs built in place, then name bytes. placeMember and placeIndex
 * fill the block in arrival order, and sortPlaced must order the pointers afterwards. insert puts
 * each new pair on the heap and moves a full pointer array to a heap array of its own, so freeing
 * first asks whether a pair, or the array, lives in the block.
 */
#include "json/Element.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Json {

using ChildMap = Element::ChildMap;
using Pair = Element::Pair;

// ---- one allocation: the map, the first order, the placed pairs, the names

ChildMap* ChildMap::allocate(std::uint32_t pairs, std::size_t nameBytes)
{
    // After the header come placedRoom_ pointer slots, then placedRoom_ pairs, then the name
    // bytes; placedPairs and nameRoom find each part by the same sums.
    std::size_t const bytes = sizeof(ChildMap) + pairs * (sizeof(Pair*) + sizeof(Pair)) + nameBytes;
    // Built by placement new in raw memory, so it must be freed through destroy, never by delete.
    auto* map = new (::operator new(bytes)) ChildMap;
    map->placedRoom_ = pairs;
    map->order_ = reinterpret_cast<Pair**>(map + 1);
    map->capacity_ = pairs;
    return map;
}

ChildMap* ChildMap::create()
{
    return allocate(0, 0);
}

ChildMap* ChildMap::withRoom(std::uint32_t pairs, std::size_t nameBytes)
{
    return allocate(pairs, nameBytes);
}

ChildMap* ChildMap::copyOf(ChildMap const& other)
{
    ChildMap* map = allocate(static_cast<std::uint32_t>(other.size_), 0);
    try {
        for (Pair const* pair : other) {
            // size_ grows only after a copy is complete, so on a throw destroy frees just the
            // finished ones; other's pointers are already sorted, so the copy needs no sort.
            Pair* copy = new (map->placedPairs() + map->size_) Pair{pair->key, pair->child};
            map->order_[map->size_++] = copy;
        }
    } catch (...) {
        destroy(map);
        throw;
    }
    return map;
}

void ChildMap::destroy(ChildMap* map) noexcept
{
    map->~ChildMap();
    ::operator delete(map);
}

ChildMap::~ChildMap()
{
    for (Pair* pair : *this)
        destroyPair(pair);
    if (orderIsOwn())
        delete[] order_;
}

Pair* ChildMap::placedPairs() const
{
    return reinterpret_cast<Pair*>(const_cast<Pair**>(reinterpret_cast<Pair* const*>(this + 1)) + placedRoom_);
}

char* ChildMap::nameRoom() const
{
    return reinterpret_cast<char*>(placedPairs() + placedRoom_);
}

void ChildMap::destroyPair(Pair* pair) noexcept
{
    if (isPlaced(pair))
        pair->~Pair();
    else
        delete pair;
}

// ---- building whole

void ChildMap::placeMember(char const* name, Element&& child) noexcept
{
    // There is no bounds check: the caller must stay within the room given to withRoom and make no
    // insert or erase first, as the pair's slot is taken from size_.
    order_[size_] = new (placedPairs() + size_) Pair{Key(name, Key::ownOnCopy), std::move(child)};
    ++size_;
}

void ChildMap::placeIndex(std::int32_t index, Element&& child) noexcept
{
    order_[size_] = new (placedPairs() + size_) Pair{Key(index), std::move(child)};
    ++size_;
}

void ChildMap::sortPlaced()
{
    std::sort(begin(), end(), [](Pair const* a, Pair const* b) { return a->key < b->key; });
}

// ---- lookup and change

ChildMap::iterator ChildMap::lowerBound(Key const& key) const
{
    return std::lower_bound(begin(), end(), key, [](Pair const* pair, Key const& k) { return pair->key < k; });
}

ChildMap::iterator ChildMap::find(Key const& key) const
{
    iterator const position = lowerBound(key);
    return position != end() && (*position)->key == key ? position : end();
}

Element& ChildMap::insert(iterator position, Key const& key)
{
    std::size_t const offset = static_cast<std::size_t>(position - order_);
    if (size_ == capacity_) {
        // A full map of 5 grows to 10, one under 4 to 4; the old array is deleted only when it is
        // the map's own heap array, since the first one belongs to the block.
        std::uint32_t const capacity = capacity_ < 4 ? 4 : capacity_ * 2;
        auto* order = new Pair*[capacity];
        std::copy(begin(), end(), order);
        if (orderIsOwn())
            delete[] order_;
        order_ = order;
        capacity_ = capacity;
    }
    auto* pair = new Pair{key, Element()};
    std::memmove(order_ + offset + 1, order_ + offset, (size_ - offset) * sizeof(Pair*));
    order_[offset] = pair;
    ++size_;
    return pair->child;
}

void ChildMap::erase(iterator position) noexcept
{
    destroyPair(*position);
    std::memmove(position, position + 1, static_cast<std::size_t>(end() - position - 1) * sizeof(Pair*));
    --size_;
}

void ChildMap::eraseFrom(iterator position) noexcept
{
    for (iterator p = position; p != end(); ++p)
        destroyPair(*p);
    size_ = static_cast<std::uint32_t>(position - order_);
}

} // namespace Json
