#pragma once

#include "foundation/Exceptions.h"
#include "protocol/FieldTemplate.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondine {

// The formats of one family of objects (transactions, ledger entries, inner objects), found
// by name and by type. Entries never move once added, so the templates they hold stay valid
// for every object that points to one until the registry is destroyed at exit.
template <typename K>
class KnownFormats {
public:
    struct Entry {
        Entry(std::string name, K type) : name(std::move(name)), type(type) {}
        Entry(Entry const&) = delete;
        Entry& operator=(Entry const&) = delete;

        FieldTemplate fields;
        std::string name;
        K type;
    };

    KnownFormats() = default;
    KnownFormats(KnownFormats const&) = delete;
    KnownFormats& operator=(KnownFormats const&) = delete;
    virtual ~KnownFormats() = default;

    Entry const* findByType(K type) const noexcept
    {
        auto const found = byType_.find(type);
        return found == byType_.end() ? nullptr : found->second;
    }

    // std::runtime_error "Unknown format name" for a name of no format.
    K typeForName(std::string const& name) const
    {
        auto const found = byName_.find(name);
        if (found == byName_.end())
            throwWithLog<std::runtime_error>("Unknown format name");
        return found->second->type;
    }

    std::vector<std::unique_ptr<Entry>> const& formats() const noexcept { return formats_; }

protected:
    // Puts the family's common fields at the front of a new template.
    virtual void completeTemplate(FieldTemplate& fields) = 0;

    // The new entry, its template begun with the common fields; the caller adds the rest.
    Entry& addFormat(std::string const& name, K type)
    {
        formats_.push_back(std::make_unique<Entry>(name, type));
        Entry& entry = *formats_.back();
        completeTemplate(entry.fields);
        byType_[type] = &entry;
        byName_[name] = &entry;
        return entry;
    }

    Entry& addFormat(std::string const& name, K type, std::initializer_list<FieldTemplateEntry> own)
    {
        Entry& entry = addFormat(name, type);
        for (FieldTemplateEntry const& field : own)
            entry.fields.add(field);
        return entry;
    }

private:
    std::vector<std::unique_ptr<Entry>> formats_;
    std::map<std::string, Entry const*> byName_;
    std::map<K, Entry const*> byType_;
};

} // namespace ondine
