/*
 * Tests for the PropertyStream interface, for JsonPropertyStream, which builds a JSON element from
 * the calls, and for trees of PropertyStream::Source. TextSink records each call as one line, so
 * the default conversion of every scalar to text can be checked. JsonPropertyStream tests put
 * values and then read rootElement() or its compact text to see which JSON kind each value was
 * stored as. MapScope, ArrayScope and ValueSlot open or put when made and close when destroyed,
 * and FailingSink checks that their destructors log failures rather than throw. The source tests
 * attach children and check writeTree, writeOne, writePath and locate, detaching on destruction,
 * and attaching and destroying children while another thread writes.
 */
#include "json/JsonPropertyStream.h"
#include "json/PropertyStream.h"

#include "json/Writers.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using gorm::PropertyStream;
using Json::Element;
using kox::test::jsonArray;
using kox::test::jsonObject;
using ondine::JsonPropertyStream;

namespace {

// A sink that keeps only texts, so every scalar reaches it through the default conversions.
class TextSink : public PropertyStream {
public:
    // One entry per call, in call order: an opener is "{" or "[" followed by its key, and a keyed
    // put is key=value.
    std::vector<std::string> lines;

    void openMap(std::string const& key) override { lines.push_back("{" + key); }
    void openMap() override { lines.push_back("{"); }
    void closeMap() override { lines.push_back("}"); }
    // Only the text overloads are overridden, so every other put reaches this sink through
    // PropertyStream's own conversion to text, which the first test checks.
    void put(std::string const& value) override { lines.push_back(value); }
    void put(std::string const& key, std::string const& value) override { lines.push_back(key + "=" + value); }
    void openArray(std::string const& key) override { lines.push_back("[" + key); }
    void openArray() override { lines.push_back("["); }
    void closeArray() override { lines.push_back("]"); }
};

// Reports the member n = 1.
class CountingSource : public PropertyStream::Source {
public:
    using Source::Source;
    // Every source in the trees below reports this, so each written source appears as {"n":1} in
    // the expected texts.
    void report(PropertyStream::MapScope& map) override { map.stream().put("n", 1); }
};

std::string compact(JsonPropertyStream const& stream)
{
    // The expected texts show members in name order, not put order: putting a, then m, then b
    // gives {"a":1,"b":2,"m":{}}.
    return Json::compactText(stream.rootElement());
}

} // namespace

TEST(PropertyStream, defaultConversionsGiveText)
{
    struct Case {
        char const* name;
        std::function<void(PropertyStream&)> put;
        std::string line;
    };
    // 3.14159265 comes out as 3.14159, six significant digits. L'A' comes out as its number 65,
    // while the three char types come out as the character itself.
    Case const cases[] = {
        {"long double", [](PropertyStream& s) { s.put("k", 2.5L); }, "k=2.5"},
        {"double, six significant digits", [](PropertyStream& s) { s.put("k", 3.14159265); }, "k=3.14159"},
        {"large double", [](PropertyStream& s) { s.put("k", 1e20); }, "k=1e+20"},
        {"float", [](PropertyStream& s) { s.put("k", 0.5f); }, "k=0.5"},
        {"unsigned long long", [](PropertyStream& s) { s.put("k", std::numeric_limits<unsigned long long>::max()); },
         "k=18446744073709551615"},
        {"long long", [](PropertyStream& s) { s.put("k", -5LL); }, "k=-5"},
        {"unsigned long", [](PropertyStream& s) { s.put("k", 7UL); }, "k=7"},
        {"long", [](PropertyStream& s) { s.put("k", -7L); }, "k=-7"},
        {"unsigned int", [](PropertyStream& s) { s.put("k", 4000000000u); }, "k=4000000000"},
        {"int", [](PropertyStream& s) { s.put("k", 1234567); }, "k=1234567"},
        {"unsigned short", [](PropertyStream& s) { s.put("k", static_cast<unsigned short>(65535)); }, "k=65535"},
        {"short", [](PropertyStream& s) { s.put("k", static_cast<short>(-2)); }, "k=-2"},
        {"wchar_t as its number", [](PropertyStream& s) { s.put("k", L'A'); }, "k=65"},
        {"unsigned char", [](PropertyStream& s) { s.put("k", static_cast<unsigned char>('u')); }, "k=u"},
        {"signed char", [](PropertyStream& s) { s.put("k", static_cast<signed char>('s')); }, "k=s"},
        {"char", [](PropertyStream& s) { s.put("k", 'x'); }, "k=x"},
        {"bool", [](PropertyStream& s) { s.put("k", true); }, "k=true"},
        {"C text", [](PropertyStream& s) { s.put("k", "text"); }, "k=text"},
        {"entry of an array", [](PropertyStream& s) { s.put(false); }, "false"},
        {"entry char", [](PropertyStream& s) { s.put('y'); }, "y"},
        {"entry double", [](PropertyStream& s) { s.put(0.1); }, "0.1"},
        {"entry C text", [](PropertyStream& s) { s.put("t"); }, "t"},
    };
    for (auto const& c : cases) {
        // A fresh sink for each case, so lines holds exactly the one call the case makes.
        TextSink sink;
        c.put(sink);
        EXPECT_EQ(sink.lines, std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(JsonPropertyStream, storedKinds)
{
    struct Case {
        char const* name;
        std::function<void(PropertyStream&)> put;
        Element stored;
    };
    // This is 2^40, which does not fit in 32 bits, so a long holding it is stored as text.
    // -2147483648L fits and stays a number.
    long const beyondInt = 1099511627776L;
    Case const cases[] = {
        {"bool as text", [](PropertyStream& s) { s.put("k", true); }, Element("true")},
        {"unsigned long long as text", [](PropertyStream& s) { s.put("k", 5ULL); }, Element("5")},
        {"long long as text", [](PropertyStream& s) { s.put("k", -5LL); }, Element("-5")},
        {"unsigned long as text", [](PropertyStream& s) { s.put("k", 5UL); }, Element("5")},
        {"long double as text", [](PropertyStream& s) { s.put("k", 2.5L); }, Element("2.5")},
        {"char as text", [](PropertyStream& s) { s.put("k", 'x'); }, Element("x")},
        {"unsigned int", [](PropertyStream& s) { s.put("k", 5u); }, Element(5u)},
        {"int", [](PropertyStream& s) { s.put("k", -5); }, Element(-5)},
        {"short", [](PropertyStream& s) { s.put("k", static_cast<short>(-5)); }, Element(-5)},
        {"unsigned short zero-extended", [](PropertyStream& s) { s.put("k", static_cast<unsigned short>(65535)); },
         Element(65535)},
        {"long in range", [](PropertyStream& s) { s.put("k", -2147483648L); }, Element(-2147483647 - 1)},
        {"long beyond 32 bits as text", [=](PropertyStream& s) { s.put("k", beyondInt); }, Element("1099511627776")},
        {"negative long beyond 32 bits as text", [=](PropertyStream& s) { s.put("k", -beyondInt); },
         Element("-1099511627776")},
        {"float", [](PropertyStream& s) { s.put("k", 0.25f); }, Element(0.25)},
        {"double", [](PropertyStream& s) { s.put("k", 1e20); }, Element(1e20)},
        {"string", [](PropertyStream& s) { s.put("k", std::string("v")); }, Element("v")},
        {"C text", [](PropertyStream& s) { s.put("k", "v"); }, Element("v")},
    };
    for (auto const& c : cases) {
        JsonPropertyStream stream;
        c.put(stream);
        EXPECT_EQ(stream.rootElement(), jsonObject({{"k", c.stored}})) << c.name;
        // The type is checked on its own as well, so each case pins the kind that was stored and
        // not only the value.
        EXPECT_EQ(stream.rootElement()["k"].elementType(), c.stored.elementType()) << c.name;
    }
}

TEST(JsonPropertyStream, entriesOfArraysAndAllBytesOfStrings)
{
    JsonPropertyStream stream;
    stream.openArray("list");
    stream.put(1);
    stream.put(2u);
    stream.put(static_cast<short>(-3));
    stream.put(static_cast<unsigned short>(4));
    stream.put(0.5);
    stream.put(0.25f);
    stream.put(true);
    stream.put(-1099511627776L);
    stream.put(6L);
    stream.put(7ULL);
    stream.put("c text");
    // Three bytes with a zero in the middle. The last check reads them back through textPointer
    // and expects all three bytes, followed by a terminating zero.
    stream.put(std::string("a\0b", 3));
    stream.openMap();
    stream.put("inner", 1);
    stream.closeMap();
    stream.openArray();
    stream.closeArray();
    stream.closeArray();
    Element const& list = stream.rootElement()["list"];
    // The bool, the long beyond 32 bits and the unsigned long long are stored as text, while 6L
    // stays a number. Only the four-byte check below shows that the bytes after the embedded zero
    // were kept.
    EXPECT_EQ(list, jsonArray({1, 2u, -3, 4, 0.5, 0.25, "true", "-1099511627776", 6, "7", "c text", "a",
                               jsonObject({{"inner", 1}}), jsonArray({})}));
    // 2u stays an unsigned integer, and 6L, which fits, becomes a signed one.
    EXPECT_EQ(list[1u].elementType(), Json::typeUInt);
    EXPECT_EQ(list[8u].elementType(), Json::typeInt);
    EXPECT_EQ(std::string(list[11u].textPointer(), 4), std::string("a\0b\0", 4));
}

TEST(JsonPropertyStream, opensNestInTheCurrentContainer)
{
    JsonPropertyStream stream;
    {
        PropertyStream::MapScope first("top", stream);
        first.stream().put("old", 1);
    }
    {
        // Opening "top" again replaces the earlier map, so "old" is gone from the result.
        PropertyStream::MapScope replaced("top", stream);
    }
    EXPECT_EQ(compact(stream), "{\"top\":{}}");

    JsonPropertyStream kept;
    {
        PropertyStream::MapScope top("top", kept);
        top["count"] << 3;
        // A slot formats what is streamed into it as an ostream would and stores the text:
        // std::hex turns 255 into "ff", std::dec turns 10 back into "10", and std::endl adds "\n".
        top["hex"] << std::hex << 255 << std::dec << " and " << 10;
        top["line"] << "a" << std::endl;
        // A slot that receives nothing puts nothing, so "nothing" is missing from the expected
        // text.
        top["nothing"];
        PropertyStream::ValueSlot original = top["copied"];
        original << "lost";
        // The original and its copy both exist, yet "copied":"lost" appears only once.
        PropertyStream::ValueSlot copy(original);
        {
            PropertyStream::ArrayScope list("list", top);
            { PropertyStream::MapScope entry(list); entry.stream().put("e", 1); }
            list.stream().put(2);
        }
    }
    EXPECT_EQ(compact(kept),
              "{\"top\":{\"copied\":\"lost\",\"count\":\"3\",\"hex\":\"ff and 10\",\"line\":\"a\\n\",\"list\":[{\"e\":1},2]}}");
}

TEST(JsonPropertyStream, aCloseTooManyNeverPopsTheRoot)
{
    JsonPropertyStream stream;
    // Closes with nothing open are ignored, so the root map stays current.
    stream.closeMap();
    stream.closeArray();
    {
        // Opens nothing, closes all the same.
        PropertyStream::MapScope current(stream);
    }
    stream.put("a", 1);
    stream.openMap("m");
    stream.closeMap();
    // The second close finds only the root open, so "b" still lands in the root.
    stream.closeMap();
    stream.put("b", 2);
    EXPECT_EQ(compact(stream), "{\"a\":1,\"b\":2,\"m\":{}}");
}

namespace {

// Fails every put of a text and every close.
class FailingSink : public TextSink {
public:
    void put(std::string const&, std::string const&) override { throw std::runtime_error("sink gone"); }
    void closeMap() override { throw std::runtime_error("sink closed"); }
    void closeArray() override { throw std::runtime_error("sink closed"); }
};

} // namespace

TEST(PropertyStream, scopeAndSlotDestructorsLogFailuresInsteadOfThrowing)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    FailingSink sink;
    {
        PropertyStream::MapScope map("m", sink);
        // The slot is a temporary, so its put runs and fails at the end of this statement. The
        // list scope closes next and the map scope last, which is the order of the expected log
        // texts.
        map["k"] << 1;
        PropertyStream::ArrayScope list("l", map);
    }
    std::vector<std::string> const expected = {"PropertyStream::ValueSlot: sink gone",
                                               "PropertyStream::ArrayScope: sink closed",
                                               "PropertyStream::MapScope: sink closed"};
    EXPECT_EQ(capture.texts(), expected);
    // Only the two opens reach the sink's lines, because the failing put and closes throw before
    // anything is recorded.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"{m", "[l"}));
}

// ---- sources

namespace {

// root ── a ── c ── b
//     └── b ── d
struct SourceTree {
    CountingSource root{"root"};
    CountingSource a{"a"};
    CountingSource b{"b"};
    CountingSource c{"c"};
    CountingSource d{"d"};
    // It shares the name "b" with the top-level b, so path lookups must tell the b under root from
    // the one under c.
    CountingSource deepB{"b"};

    SourceTree()
    {
        root.attachChild(a);
        root.attachChild(b);
        a.attachChild(c);
        b.attachChild(d);
        c.attachChild(deepB);
    }
};

} // namespace

TEST(PropertySource, writeTreeNestsChildrenInsideTheirParent)
{
    PropertyStream::Source a("a");
    CountingSource b("b");
    class ReportsX : public PropertyStream::Source {
    public:
        using Source::Source;
        void report(PropertyStream::MapScope& map) override { map.stream().put("x", 1); }
    } reporting("a");
    reporting.attachChild(b);
    JsonPropertyStream stream;
    reporting.writeTree(stream);
    EXPECT_EQ(compact(stream), "{\"a\":{\"b\":{\"n\":1},\"x\":1}}");

    JsonPropertyStream one;
    reporting.writeOne(one);
    EXPECT_EQ(compact(one), "{\"a\":{\"x\":1}}");
    EXPECT_EQ(a.name(), "a");
}

TEST(PropertySource, writePathFindsSources)
{
    struct Case {
        char const* path;
        std::string text;
    };
    std::string const whole = "{\"root\":{\"a\":{\"c\":{\"b\":{\"n\":1},\"n\":1},\"n\":1},\"b\":{\"d\":{\"n\":1},\"n\":1},\"n\":1}}";
    Case const cases[] = {
        {"*", whole},
        {"/*", whole},
        {"", "{\"root\":{\"n\":1}}"},
        {"/", "{\"root\":{\"n\":1}}"},
        {"/b", "{\"b\":{\"n\":1}}"},
        {"b*", "{\"b\":{\"d\":{\"n\":1},\"n\":1}}"},
        {"b/*", "{\"b\":{\"d\":{\"n\":1},\"n\":1}}"},
        {"d", "{\"d\":{\"n\":1}}"},
        {"c/b*", "{\"b\":{\"n\":1}}"},
        {"/a/c/", "{\"c\":{\"n\":1}}"},
        {"a//c", "{\"a\":{\"n\":1}}"},
        {"/zzz", "{}"},
        {"zzz*", "{}"},
        {"/a/zzz", "{}"},
        {"/c", "{}"},
    };
    SourceTree tree;
    for (auto const& c : cases) {
        JsonPropertyStream stream;
        tree.root.writePath(stream, c.path);
        EXPECT_EQ(compact(stream), c.text) << c.path;
    }
    // locate gives the source it found and whether the path asked for the whole subtree, which a
    // trailing "*" does.
    EXPECT_EQ(tree.root.locate("b*"), std::make_pair(static_cast<PropertyStream::Source*>(&tree.b), true));
    EXPECT_EQ(tree.root.locate("/a/c/b"), std::make_pair(static_cast<PropertyStream::Source*>(&tree.deepB), false));
}

TEST(PropertySource, destroyingASourceDetachesItAndItsChildren)
{
    CountingSource root("root");
    CountingSource grandchild("g");
    {
        // When middle is destroyed at the end of this block it leaves root, and its child leaves
        // it, so the later write shows root alone.
        CountingSource middle("m");
        root.attachChild(middle);
        middle.attachChild(grandchild);
        JsonPropertyStream before;
        root.writeTree(before);
        EXPECT_EQ(compact(before), "{\"root\":{\"m\":{\"g\":{\"n\":1},\"n\":1},\"n\":1}}");
    }
    JsonPropertyStream after;
    root.writeTree(after);
    EXPECT_EQ(compact(after), "{\"root\":{\"n\":1}}");

    root.attachChild(grandchild);
    root.detachChild(grandchild);
    // A second detach of a child that is no longer attached has no effect, and the attach after it
    // works normally.
    root.detachChild(grandchild);
    root.attachChild(grandchild);
    JsonPropertyStream again;
    root.writeTree(again);
    EXPECT_EQ(compact(again), "{\"root\":{\"g\":{\"n\":1},\"n\":1}}");
    root.detachAll();
    // Once root has no children, locate finds no source and returns a null pointer.
    EXPECT_EQ(root.locate("g").first, nullptr);
}

// A parent writes its tree (its lock, then each child's) while children are created,
// attached and destroyed on another thread. A child that held its own lock while taking the
// parent's would deadlock against the writer; the loops are bounded and end by themselves.
TEST(PropertySource, childrenComeAndGoWhileTheParentWrites)
{
    CountingSource parent("parent");
    CountingSource keeper("keeper");
    parent.attachChild(keeper);
    std::atomic<bool> churning{true};
    // In each round the child and its grandchild are destroyed at the end of the iteration, so
    // they detach while the parent may be writing.
    std::thread churn([&] {
        for (int i = 0; i < 2000; ++i) {
            auto child = std::make_unique<CountingSource>("child");
            parent.attachChild(*child);
            CountingSource grandchild("grandchild");
            child->attachChild(grandchild);
        }
        churning = false;
    });
    int writes = 0;
    // Keeps writing while the churn runs, and at least ten times in all, and expects keeper to be
    // present in every write.
    while (churning || writes < 10) {
        JsonPropertyStream stream;
        parent.writeTree(stream);
        EXPECT_TRUE(stream.rootElement()["parent"].hasMember("keeper"));
        ++writes;
    }
    churn.join();
    JsonPropertyStream last;
    parent.writeTree(last);
    // After the join every churned child has been destroyed, so only keeper is left.
    EXPECT_EQ(compact(last), "{\"parent\":{\"keeper\":{\"n\":1},\"n\":1}}");
}
