#include "json/PropertyStream.h"

#include <mutex>

namespace gorm {

namespace {

// The text up to the first "/", which is removed from the path with it.
std::string takeFirstName(std::string& path)
{
    std::size_t const slash = path.find('/');
    std::string name = path.substr(0, slash);
    path.erase(0, slash == std::string::npos ? slash : slash + 1);
    return name;
}

} // namespace

PropertyStream::Source::ChildList::ChildList()
{
    head.next = &tail;
    tail.previous = &head;
}

PropertyStream::Source::Source(std::string const& name) : name_(name), parent_(nullptr)
{
    link_.source = this;
}

PropertyStream::Source::~Source()
{
    // The own lock is not held while the parent's is taken: a parent writing its tree holds
    // its lock and then takes ours, and the opposite order could deadlock against it.
    Source* parent;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        parent = parent_;
    }
    if (parent != nullptr)
        parent->detachChild(*this);
    detachAll();
}

// Both locks are taken as std::lock takes them: the first, then a try of the second, and
// on failure both released and tried again the other way round, so that no two threads
// taking the same pair can deadlock.
void PropertyStream::Source::attachChild(Source& child)
{
    std::scoped_lock<std::recursive_mutex, std::recursive_mutex> both(lock_, child.lock_);
    SourceLink& link = child.link_;
    link.previous = children_.tail.previous;
    link.next = &children_.tail;
    children_.tail.previous->next = &link;
    children_.tail.previous = &link;
    ++children_.count;
    child.parent_ = this;
}

void PropertyStream::Source::detachChild(Source& child)
{
    std::scoped_lock<std::recursive_mutex, std::recursive_mutex> both(lock_, child.lock_);
    if (child.parent_ != this)
        return;
    SourceLink& link = child.link_;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = nullptr;
    link.next = nullptr;
    --children_.count;
    child.parent_ = nullptr;
}

void PropertyStream::Source::detachAll()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    while (children_.count != 0) {
        Source& child = *children_.head.next->source;
        std::lock_guard<std::recursive_mutex> childGuard(child.lock_);
        detachChild(child);
    }
}

void PropertyStream::Source::report(MapScope&) {}

void PropertyStream::Source::writeOne(PropertyStream& stream)
{
    MapScope map(name_, stream);
    report(map);
}

void PropertyStream::Source::writeTree(PropertyStream& stream)
{
    MapScope map(name_, stream);
    report(map);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SourceLink* link = children_.head.next; link != &children_.tail; link = link->next)
        link->source->writeTree(stream);
}

void PropertyStream::Source::writePath(PropertyStream& stream, std::string const& path)
{
    auto const [found, deep] = locate(path);
    if (found == nullptr)
        return;
    if (deep)
        found->writeTree(stream);
    else
        found->writeOne(stream);
}

std::pair<PropertyStream::Source*, bool> PropertyStream::Source::locate(std::string path)
{
    bool deep = false;
    if (!path.empty() && path.back() == '*') {
        deep = true;
        path.pop_back();
    }
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    bool rooted = false;
    if (!path.empty() && path.front() == '/') {
        rooted = true;
        path.erase(0, 1);
    }
    if (path.empty())
        return {this, deep};
    Source* start = this;
    if (!rooted) {
        start = findAnywhere(takeFirstName(path));
        if (start == nullptr)
            return {nullptr, deep};
    }
    return {start->followPath(path), deep};
}

PropertyStream::Source* PropertyStream::Source::findAnywhere(std::string const& childName)
{
    if (Source* child = findChild(childName))
        return child;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SourceLink* link = children_.head.next; link != &children_.tail; link = link->next) {
        if (Source* found = link->source->findAnywhere(childName))
            return found;
    }
    return nullptr;
}

PropertyStream::Source* PropertyStream::Source::findChild(std::string const& childName)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (SourceLink* link = children_.head.next; link != &children_.tail; link = link->next) {
        if (link->source->name_ == childName)
            return link->source;
    }
    return nullptr;
}

PropertyStream::Source* PropertyStream::Source::followPath(std::string path)
{
    Source* current = this;
    for (;;) {
        std::string const childName = takeFirstName(path);
        if (childName.empty())
            return current;
        current = current->findChild(childName);
        if (current == nullptr)
            return nullptr;
    }
}

} // namespace gorm
