#pragma once

#include "json/Element.h"
#include "json/PropertyStream.h"

#include <string>
#include <vector>

namespace ondine {

// A property stream that builds a JSON tree: every open object or array nests inside the
// current container. Numbers that a JSON element holds exactly are stored as numbers; the
// other scalars fall back to their text.
class JsonPropertyStream : public gorm::PropertyStream {
public:
    JsonPropertyStream();

    Json::Element const& rootElement() const { return root; }

    void openMap(std::string const& key) override;
    void openMap() override;
    // A close with only the root open does nothing: the root stays the current container.
    void closeMap() override;
    void openArray(std::string const& key) override;
    void openArray() override;
    void closeArray() override;

    using gorm::PropertyStream::put;
    void put(double value) override;
    void put(float value) override;
    // A long outside the 32-bit range is stored as its decimal text, never cut.
    void put(long value) override;
    void put(unsigned int value) override;
    void put(int value) override;
    void put(unsigned short value) override;
    void put(short value) override;
    void put(std::string const& value) override;

    void put(std::string const& key, double value) override;
    void put(std::string const& key, float value) override;
    void put(std::string const& key, long value) override;
    void put(std::string const& key, unsigned int value) override;
    void put(std::string const& key, int value) override;
    void put(std::string const& key, unsigned short value) override;
    void put(std::string const& key, short value) override;
    void put(std::string const& key, std::string const& value) override;

private:
    Json::Element& current() { return *openTargets.back(); }
    Json::Element& append(Json::Element&& value);
    // The member key of the current container, replaced by an empty container of that kind.
    void openMember(std::string const& key, Json::ElementType kind);
    void open(Json::Element& container);
    void close();

    Json::Element root;
    std::vector<Json::Element*> openTargets;
};

} // namespace ondine
