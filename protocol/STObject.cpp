/*
 * Stores an object's fields as a vector of STVar entries, each either a present value or an absent
 * placeholder, optionally bound to a FieldTemplate. Reading collects entries from bytes into a
 * stack list before moving them in. applyTemplate then reorders them to the template, filling
 * absent placeholders and rejecting fields that are missing, explicitly default or stray. Lookups
 * use the template position while it still matches its entry and search otherwise, and the setters
 * refuse to add fields to a templated object. Output, digests and one equality sort the written
 * fields by code, while text and JSON follow stored order.
 */
#include "protocol/STObject.h"

#include "foundation/Exceptions.h"
#include "protocol/DiagnosticLog.h"
#include "protocol/InnerObjectFormats.h"
#include "protocol/STArray.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace ondine {

namespace {

// A header of value 1 under the Object or Array type marks the end of that container.
constexpr int endMarkerValue = 1;
// These bytes are written after an object's or an array's contents by serializeFields.
constexpr std::uint8_t endOfObject = 0xE1;
constexpr std::uint8_t endOfArray = 0xF1;
// Fields numbered from here on never reach the binary form.
constexpr int firstUnwrittenValue = 256;
// Left over after a template check, fields numbered from here on are dropped without a word.
constexpr int firstDroppedValue = 257;

// Absent placeholders report the NotPresent type; every other entry counts as present.
bool isPresent(STVar const& entry) noexcept
{
    return entry->typeId() != SerialTypeId::NotPresent;
}

// Fields are matched by code, never by the address of their definition.
bool sameCode(STVar const& entry, FieldDef const& field) noexcept
{
    return entry->fieldDef().code() == field.code();
}

// The entries of an object being read, or put into template order, gathered before they move
// into the object's own vector of just the room they need. The usual object fits inline, on the
// stack of the call that handles it (objects nest at most maxObjectDepth deep); a larger one
// grows a list of its own a few times over, which the call gives back.
using EntryList = boost::container::small_vector<STVar, 16>;

// Moves every entry of from to the end of to, which gains just the room they need.
template <typename From, typename To>
void moveEntries(From& from, To& to)
{
    // Reserving first means to reallocates at most once, and clearing from afterwards drops the
    // moved-from entries so none is used twice.
    to.reserve(to.size() + from.size());
    for (STVar& entry : from)
        to.push_back(std::move(entry));
    from.clear();
}

// Which entries a template check has taken, without an allocation for the usual sizes.
class TakenEntries {
public:
    // Up to 64 entries fit in the bits of few_ with no allocation, and more use a vector<bool>
    // sized to count. For example, 10 entries set bits 0 to 9 of few_, while 100 entries use a
    // 100-slot vector.
    explicit TakenEntries(std::size_t count)
    {
        if (count > fewLimit)
            many_.assign(count, false);
    }

    // i must be below the count given to the constructor, which with few_ keeps the shift under
    // 64.
    bool operator[](std::size_t i) const noexcept { return many_.empty() ? ((few_ >> i) & 1) != 0 : many_[i]; }
    void take(std::size_t i) noexcept
    {
        if (many_.empty())
            few_ |= std::uint64_t{1} << i;
        else
            many_[i] = true;
    }

private:
    static constexpr std::size_t fewLimit = 64;
    std::uint64_t few_ = 0;
    std::vector<bool> many_;
};

[[noreturn]] void templateFailure(std::string const& name, char const* reason)
{
    // The resulting text reads like "Field 'X' is required but missing."; it is logged with a
    // prefix and thrown as FieldErr.
    std::string const text = "Field '" + name + "' " + reason;
    logError("STObject::applyTemplate failed: " + text);
    throwWithLog<STObject::FieldErr>(text);
}

} // namespace

namespace detail {

void throwTemplateFieldError(FieldDef const& field)
{
    throwWithLog<STObject::FieldErr>("Template field error '" + field.displayName() + "'");
}

void throwFieldNotFound()
{
    // The lookups that require a field throw this as a std::runtime_error, not as FieldErr.
    throwWithLog<std::runtime_error>("Field not found");
}

void throwWrongFieldType()
{
    throwWithLog<std::runtime_error>("Wrong field type");
}

} // namespace detail

STObject::STObject(FieldDef const& field) : STBase(field) {}

// The object starts with every template field as a default value or an absent placeholder, and
// nothing is read.
STObject::STObject(FieldTemplate const& fieldTemplate, FieldDef const& field) : STBase(field)
{
    resetToTemplate(fieldTemplate);
}

// Reads at depth 0 and then applies the template, so a read failure or a template failure both
// throw from the constructor.
STObject::STObject(FieldTemplate const& fieldTemplate, SerialIter& iter, FieldDef const& field) : STBase(field)
{
    fields_.reserve(fieldTemplate.size());
    readFields(iter, 0);
    applyTemplate(fieldTemplate);
}

STObject::STObject(SerialIter& iter, FieldDef const& field, int depth) : STBase(field)
{
    // The depth is checked before any byte is read; each nested object or array element adds one
    // through depth + 1.
    if (depth > maxObjectDepth)
        throwWithLog<std::runtime_error>("Maximum nesting depth of STObject exceeded");
    // An inner object of a field with a template takes it once read: room for it now spares a
    // second vector then.
    if (FieldTemplate const* const inner = InnerObjectFormats::singleton().templateForField(field))
        fields_.reserve(inner->size());
    readFields(iter, depth);
}

// The template pointer is copied, so both objects point to the same template afterwards.
STObject::STObject(STObject&& other) noexcept
    : STBase(other), CountedObject<STObject>(other), fields_(std::move(other.fields_)), fieldTemplate_(other.fieldTemplate_)
{
}

// Takes the other object's field outright instead of using STBase::operator=, which would keep
// this object's field whenever it has one.
STObject& STObject::operator=(STObject&& other) noexcept
{
    setFieldDef(other.fieldDef());
    fields_ = std::move(other.fields_);
    fieldTemplate_ = other.fieldTemplate_;
    return *this;
}

// Appends with no template or duplicate check, so the caller must keep the entries in step with
// any template.
void STObject::emplaceBack(STVar&& entry)
{
    fields_.push_back(std::move(entry));
}

bool STObject::readFields(SerialIter& iter, int depth)
{
    // Earlier entries are discarded, so each call replaces the object's fields.
    fields_.clear();
    // Entries gather in the inline list first, so an object of up to 16 fields is read without
    // growing fields_ step by step.
    EntryList read;
    bool ended = false;
    try {
        while (iter.remaining() > 0) {
            int type = 0;
            int value = 0;
            iter.getFieldHeader(type, value);
            // Only this marker makes the result true; running out of bytes ends the loop with
            // false.
            if (type == static_cast<int>(SerialTypeId::Object) && value == endMarkerValue) {
                ended = true;
                break;
            }
            // An array terminator here means the bytes are out of step with the nesting.
            if (type == static_cast<int>(SerialTypeId::Array) && value == endMarkerValue) {
                logError("Encountered object with end of array marker");
                throwWithLog<std::runtime_error>("Illegal terminator in object");
            }
            FieldDef const& field = FieldDef::lookupByCode((type << 16) | value);
            if (field == fdInvalid) {
                logError("Unknown field: field_type=" + std::to_string(type) +
                         ", field_name=" + std::to_string(value));
                throwWithLog<std::runtime_error>("Unknown field");
            }
            // STVar builds a value of the field's type, which reads its own bytes and any nested
            // contents one level deeper.
            read.emplace_back(iter, field, depth + 1);
            // A nested object takes its field's inner template as soon as it is read; arrays do
            // the same for their elements in STArray's reading constructor.
            if (auto* const inner = dynamic_cast<STObject*>(&read.back().value()))
                inner->applyInnerTemplate(field);
        }
    } catch (...) {
        // A failed read leaves the entries read so far.
        moveEntries(read, fields_);
        throw;
    }
    moveEntries(read, fields_);
    return ended;
}

int STObject::fieldPosition(FieldDef const& field) const noexcept
{
    if (fieldTemplate_ != nullptr) {
        int const position = fieldTemplate_->positionOf(field);
        // The table speaks for the entries only while they stand one to one for the template;
        // after a removal or a failed check the entries are searched instead.
        if (position >= 0 && static_cast<std::size_t>(position) < fields_.size() &&
            sameCode(fields_[static_cast<std::size_t>(position)], field))
            return position;
    }
    // Example: with template A, B, C and entries A, C after B was removed, C's template position 2
    // is past the two entries, so this search finds it at 1.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (sameCode(fields_[i], field))
            return static_cast<int>(i);
    }
    return -1;
}

STBase const* STObject::findField(FieldDef const& field) const noexcept
{
    int const position = fieldPosition(field);
    // The pointer points into fields_ and goes stale when the vector grows or the entry is removed
    // or replaced.
    return position < 0 ? nullptr : &fields_[static_cast<std::size_t>(position)].value();
}

STBase* STObject::findField(FieldDef const& field) noexcept
{
    int const position = fieldPosition(field);
    return position < 0 ? nullptr : &fields_[static_cast<std::size_t>(position)].value();
}

STBase* STObject::accessField(FieldDef const& field, bool create)
{
    if (STBase* const found = findField(field))
        return found;
    // A templated object never gains entries here: a field outside its template yields null even
    // when create is set.
    if (!create || fieldTemplate_ != nullptr)
        return nullptr;
    // The new entry holds the field type's default value, not an absent placeholder.
    fields_.emplace_back(defaultValue, field);
    return &fields_.back().value();
}

STBase const& STObject::requireField(FieldDef const& field) const
{
    STBase const* const found = findField(field);
    if (found == nullptr)
        detail::throwFieldNotFound();
    return *found;
}

STBase& STObject::requireField(FieldDef const& field)
{
    STBase* const found = findField(field);
    if (found == nullptr)
        detail::throwFieldNotFound();
    return *found;
}

bool STObject::hasField(FieldDef const& field) const noexcept
{
    STBase const* const found = findField(field);
    // An absent placeholder counts as no field, although findField returns it.
    return found != nullptr && found->typeId() != SerialTypeId::NotPresent;
}

STBase& STObject::ensureField(FieldDef const& field)
{
    int const position = fieldPosition(field);
    if (position < 0) {
        // A templated object has an entry for every template field, so a miss means the field is
        // not in its template.
        if (fieldTemplate_ != nullptr)
            detail::throwFieldNotFound();
        fields_.emplace_back(absentValue, field);
        return fields_.back().value();
    }
    STVar& entry = fields_[static_cast<std::size_t>(position)];
    // An absent placeholder is replaced by a fresh value of the field's type, so the caller has
    // something to set.
    if (!isPresent(entry))
        entry = STVar(field.typeId(), field);
    return entry.value();
}

void STObject::clearField(FieldDef const& field)
{
    int const position = fieldPosition(field);
    if (position < 0)
        detail::throwFieldNotFound();
    STVar& entry = fields_[static_cast<std::size_t>(position)];
    // The entry stays in place, now absent, so template positions and fieldPosition's fast path
    // still hold.
    if (isPresent(entry))
        entry = STVar(absentValue, entry->fieldDef());
}

bool STObject::removeField(FieldDef const& field)
{
    int const position = fieldPosition(field);
    if (position < 0)
        return false;
    // Erasing shifts all later entries, after which fieldPosition finds them by search.
    removeFieldAt(static_cast<std::size_t>(position));
    return true;
}

void STObject::removeFieldAt(std::size_t index)
{
    // index must be below fields_.size().
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(index));
}

void STObject::replaceField(STBase const& value)
{
    placeEntry(STVar(value));
}

void STObject::replaceField(STBase&& value)
{
    placeEntry(STVar(std::move(value)));
}

void STObject::placeEntry(STVar&& entry)
{
    // The entry is matched by the value's own field code.
    int const position = fieldPosition(entry->fieldDef());
    if (position >= 0) {
        fields_[static_cast<std::size_t>(position)] = std::move(entry);
        return;
    }
    // A templated object can only change the entries it already has.
    if (fieldTemplate_ != nullptr)
        throwWithLog<std::runtime_error>("missing field in templated STObject");
    fields_.push_back(std::move(entry));
}

bool STObject::containsEqual(STBase const& value) const
{
    STBase const* const found = findField(value.fieldDef());
    // Type ids must match first, so an absent placeholder never equals a present value.
    return found != nullptr && found->typeId() == value.typeId() && found->sameValue(value);
}

void STObject::resetToTemplate(FieldTemplate const& fieldTemplate)
{
    fields_.clear();
    fields_.reserve(fieldTemplate.size());
    fieldTemplate_ = &fieldTemplate;
    for (FieldTemplateEntry const& element : fieldTemplate) {
        // Required fields start with their type's default value, and Optional and Default ones as
        // absent placeholders; each template element gets exactly one entry, in template order.
        if (element.presence == FieldPresence::Required)
            fields_.emplace_back(defaultValue, *element.field);
        else
            fields_.emplace_back(absentValue, *element.field);
    }
}

void STObject::applyTemplate(FieldTemplate const& fieldTemplate)
{
    // The template is recorded before the check, so it stays set even when the check throws.
    fieldTemplate_ = &fieldTemplate;
    // The entries wait in a list of their own while the object's vector, with its room kept,
    // takes them back in template order.
    EntryList entries;
    moveEntries(fields_, entries);
    TakenEntries taken(entries.size());
    try {
        fields_.reserve(fieldTemplate.size());
        // Example: entries C, A checked against the template A required, B optional, C optional
        // become A, absent B, C.
        for (FieldTemplateEntry const& element : fieldTemplate) {
            std::size_t found = 0;
            // Taken entries are skipped, so a field read twice matches only once; its second copy
            // is left over and fails below unless its value is 257 or more.
            while (found < entries.size() && (taken[found] || !sameCode(entries[found], *element.field)))
                ++found;
            if (found < entries.size()) {
                // A Default-presence field may appear only with a non-default value; when it holds
                // the default, it must be left absent.
                if (element.presence == FieldPresence::Default && entries[found]->holdsDefault())
                    templateFailure(element.field->name(), "may not be explicitly set to default.");
                fields_.push_back(std::move(entries[found]));
                taken.take(found);
            } else {
                if (element.presence == FieldPresence::Required)
                    templateFailure(element.field->name(), "is required but missing.");
                // Optional and Default fields that were not read become absent placeholders, which
                // keeps the one-to-one layout.
                fields_.emplace_back(absentValue, *element.field);
            }
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A leftover with field value 256 still fails, while one with value 257 or more is
            // dropped.
            if (!taken[i] && entries[i]->fieldDef().value() < firstDroppedValue)
                templateFailure(entries[i]->fieldDef().displayName(), "found in disallowed location.");
        }
    } catch (...) {
        // On a failure the object keeps only the entries not yet moved; its vector still has
        // room for all of them.
        fields_.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!taken[i])
                fields_.push_back(std::move(entries[i]));
        }
        throw;
    }
}

void STObject::applyInnerTemplate(FieldDef const& field)
{
    // A field without an inner template leaves the object as it was read, bound to no template.
    if (FieldTemplate const* const inner = InnerObjectFormats::singleton().templateForField(field))
        applyTemplate(*inner);
}

std::vector<STBase const*> STObject::orderedFields(FieldSelection selection) const
{
    std::vector<STBase const*> ordered;
    ordered.reserve(fields_.size());
    for (STVar const& entry : fields_) {
        FieldDef const& field = entry->fieldDef();
        // Absent entries and fields numbered 256 or more are never written or digested.
        if (!isPresent(entry) || field.value() >= firstUnwrittenValue)
            continue;
        // The signing selection also leaves out every field whose definition is not marked as
        // signing.
        if (selection == FieldSelection::SigningFields && !field.signing())
            continue;
        ordered.push_back(&entry.value());
    }
    // Since a code is the type shifted above the field value, sorting by code orders by type and
    // then by value; the stable sort keeps any duplicates in entry order.
    std::stable_sort(ordered.begin(), ordered.end(), [](STBase const* a, STBase const* b) {
        return a->fieldDef().code() < b->fieldDef().code();
    });
    return ordered;
}

void STObject::serializeFields(SerialWriter& writer, FieldSelection selection) const
{
    for (STBase const* value : orderedFields(selection)) {
        value->writeFieldId(writer);
        value->serialize(writer);
        SerialTypeId const type = value->typeId();
        // Nested containers get their closing byte here, because their own serialize writes only
        // their contents.
        if (type == SerialTypeId::Object)
            writer.put8(endOfObject);
        else if (type == SerialTypeId::Array)
            writer.put8(endOfArray);
    }
}

SerialWriter STObject::serialized() const
{
    SerialWriter writer;
    // This is only a capacity hint; larger objects grow the writer.
    writer.reserve(256);
    serializeFields(writer, FieldSelection::AllFields);
    return writer;
}

SerialWriter prefixedFields(STObject const& object, DigestPrefix prefix, FieldSelection selection)
{
    SerialWriter writer;
    writer.reserve(256);
    // The four-byte prefix comes before the fields, so the same fields under different prefixes
    // give different digests.
    writer.put32(static_cast<int>(static_cast<std::uint32_t>(prefix)));
    object.serializeFields(writer, selection);
    return writer;
}

Bits256 STObject::digest(DigestPrefix prefix) const
{
    // Hashes the prefix with every written field, while signingDigest below covers only the
    // signing fields.
    return prefixedFields(*this, prefix, FieldSelection::AllFields).truncatedSha512();
}

Bits256 STObject::signingDigest(DigestPrefix prefix) const
{
    return prefixedFields(*this, prefix, FieldSelection::SigningFields).truncatedSha512();
}

std::string STObject::labeledText() const
{
    // An unnamed object starts with a bare brace, and absent entries are skipped.
    std::string text = fieldDef().name().empty() ? "{" : fieldDef().displayName() + " = {";
    bool first = true;
    for (STVar const& entry : fields_) {
        if (!isPresent(entry))
            continue;
        if (!first)
            text += ", ";
        first = false;
        text += entry->labeledText();
    }
    return text + "}";
}

std::string STObject::valueText() const
{
    std::string text = "{";
    bool first = true;
    // Unlike labeledText, this includes absent entries and shows no field names.
    for (STVar const& entry : fields_) {
        if (!first)
            text += ", ";
        first = false;
        text += entry->valueText();
    }
    return text + "}";
}

Json::Element STObject::toJson(int options) const
{
    Json::Element object(Json::typeObject);
    for (STVar const& entry : fields_) {
        if (!isPresent(entry))
            continue;
        FieldDef const& field = entry->fieldDef();
        // Field names live as long as the process, so the members borrow them.
        char const* const key = field.name().empty() ? "1" : field.jsonKey().c_str();
        // Members appear in stored entry order, not code order.
        object.findOrAddMember(key, true) = entry->toJson(options);
    }
    return object;
}

bool STObject::sameEntries(STObject const& other) const
{
    // This comparison is positional and counts absent placeholders too; sameValue uses it only
    // when both objects share one template, so equal positions hold the same field.
    if (fields_.size() != other.fields_.size())
        return false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        STBase const& mine = *fields_[i];
        STBase const& theirs = *other.fields_[i];
        if (mine.typeId() != theirs.typeId() || !mine.sameValue(theirs))
            return false;
    }
    return true;
}

bool STObject::sameSortedFields(STObject const& other) const
{
    // Only written fields take part, leaving out absent entries and values of 256 and above, and
    // they are ordered by code.
    std::vector<STBase const*> const mine = orderedFields(FieldSelection::AllFields);
    std::vector<STBase const*> const theirs = other.orderedFields(FieldSelection::AllFields);
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (mine[i]->typeId() != theirs[i]->typeId() || !mine[i]->sameValue(*theirs[i]))
            return false;
    }
    return true;
}

bool STObject::sameValue(STBase const& other) const
{
    // Any STObject subclass qualifies, so a ledger entry can equal a plain object that has the
    // same fields.
    auto const* const object = dynamic_cast<STObject const*>(&other);
    if (object == nullptr)
        return false;
    // With the same template the entries line up, so a positional comparison is enough.
    if (fieldTemplate_ != nullptr && fieldTemplate_ == object->fieldTemplate_)
        return sameEntries(*object);
    return sameSortedFields(*object);
}

bool STObject::operator==(STObject const& other) const
{
    // Counts the same fields orderedFields would write, ignoring the signing filter.
    auto const counted = [](STVar const& entry) {
        return isPresent(entry) && entry->fieldDef().value() < firstUnwrittenValue;
    };
    std::size_t mine = 0;
    for (STVar const& entry : fields_) {
        if (!counted(entry))
            continue;
        ++mine;
        // Field order does not matter, because each counted field is looked up by code in other.
        // Example: A=1, B=2 against B=2, A=1 plus an absent C gives two counted fields on each
        // side, so the objects are equal.
        auto const match = std::find_if(other.fields_.begin(), other.fields_.end(),
                                        [&](STVar const& theirs) { return sameCode(theirs, entry->fieldDef()); });
        if (match == other.fields_.end() || !entry->sameValue(match->value()))
            return false;
    }
    // The count check catches fields that other has and this object lacks.
    return mine == static_cast<std::size_t>(std::count_if(other.fields_.begin(), other.fields_.end(), counted));
}

STBase* STObject::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STObject>(size, buffer, *this);
}

STBase* STObject::moveInto(std::size_t size, void* buffer)
{
    // Leaves this object holding a moved-from entry vector.
    return emplace<STObject>(size, buffer, std::move(*this));
}

} // namespace ondine
