// Scene and template files: what loads, and the one-line error of what doesn't.
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;
using zo::engine::SceneLoader;

namespace {

// Feeds scene and template JSON to the loader and checks either the objects that come out or the
// one line of error. Holder is the component the files fill: it has fields of many kinds, and
// entry points that record their calls, so a click shows which objects and numbers an event handed
// over. LoaderTest writes two templates into a temporary assets folder and makes a Runtime on it.
// Tests of good files build, wake the roots and then look things up; the two table-driven suites
// share the fixture and expect a refusal that names the place and leaves no object behind.
class Holder : public zo::Component {
public:
    // The strings are the names a JSON file uses under "fields", so they are what the error cases
    // below refer to. A member that is not listed here, such as given, cannot be reached from a
    // file.
    static void describe(zo::ClassBuilder<Holder>& r) {
        r.field("n", &Holder::n)
            .field("f", &Holder::f)
            .field("s", &Holder::s)
            .field("v", &Holder::v)
            .field("c", &Holder::c)
            .field("obj", &Holder::obj)
            .field("other", &Holder::other)
            .field("list", &Holder::list)
            .field("tmpl", &Holder::tmpl)
            .field("curve", &Holder::curve);
        // Registered as state and not as a field, so a file that sets "hits" is refused like one
        // with an unknown name; the case state_is_not_loadable relies on this.
        r.state("hits", &Holder::hits);
        // The names an event may use in "call". The parameters of each method decide what else the
        // event must have: Hit takes nothing, Add an "arg", Drop an "object", and Paint both.
        r.entry("Hit", &Holder::Hit).entry("Add", &Holder::Add).entry("Drop", &Holder::Drop).entry("Paint", &Holder::Paint);
    }
    int n = 0;
    float f = 0;
    std::string s;
    glm::vec3 v{0};
    glm::vec4 c{0};
    zo::Ref<zo::SceneObject> obj;
    zo::Ref<Holder> other;
    std::vector<zo::Ref<zo::SceneObject>> list;
    zo::Template tmpl;
    zo::EasingCurve curve;
    int hits = 0;
    void Hit() { ++hits; }
    void Add(int k) { hits += k; }
    // Entry points given a scene object (and a number after it).
    std::vector<std::pair<zo::SceneObject*, int>> given;
    // Drop gets no number, so it records -1, which sets its entries apart from those of Paint,
    // where the tests pass positive numbers.
    void Drop(zo::SceneObject* o) { given.emplace_back(o, -1); }
    void Paint(zo::SceneObject* o, int k) { given.emplace_back(o, k); }
};
ZO_REGISTER(Holder)

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("zo-loader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        // The value 5 and the tag "Defence" are looked for later on an instance made from this
        // template.
        std::ofstream(dir / "templates" / "Box.json")
            << R"({ "objects": [ { "name": "Box", "tag": "Defence", "components": [ { "type": "Holder", "fields": { "n": 5 } } ] } ] })";
        // This template names itself, for the case template_cycle. It is refused when a file uses
        // it; its mere presence in the folder does not disturb the other tests.
        std::ofstream(dir / "templates" / "Loop.json")
            << R"({ "objects": [ { "name": "L", "components": [ { "type": "Holder", "fields": { "tmpl": "Loop" } } ] } ] })";
        rt = std::make_unique<Runtime>(RuntimeOptions{.assets = dir});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::unique_ptr<Runtime> rt;
};

TEST_F(LoaderTest, GoodFileSetsFieldsReferencesTemplatesAndEvents) {
    // A refers to its own child and to B, which both come later in the text, so references can be
    // resolved only after the objects have been made. The list has a null in the middle, and the
    // four events on B use the four shapes an entry point can have.
    const char* text = R"({ "objects": [
      { "name": "A", "tag": "Player", "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
        "components": [ { "type": "Holder", "fields": {
            "n": -4, "f": 2.5, "s": "hi", "v": [1, 2, 3], "c": [0.1, 0.2, 0.3],
            "obj": "A/Child", "other": "B", "list": ["B", null, "A/Child"], "tmpl": "Box",
            "curve": [[0, 0], [1, 1, 2, 2]] } } ],
        "children": [ { "name": "Child", "active": false } ] },
      { "name": "B", "components": [ { "type": "Holder" },
          { "type": "UiButton", "fields": { "onClick": [
              { "target": "B", "component": "Holder", "call": "Hit" },
              { "target": "B", "component": "Holder", "call": "Add", "arg": 10 },
              { "target": "B", "component": "Holder", "call": "Drop", "object": "A/Child" },
              { "target": "B", "component": "Holder", "call": "Paint", "object": "A", "arg": 3 } ] } } ] }
    ] })";
    auto r = rt->loader().buildText(text, "test.json");
    ASSERT_TRUE(r.ok()) << r.error;
    // buildText() hands back the roots without waking them; the tests do so before they look up
    // paths or click.
    rt->wake(r.roots);
    auto* a = rt->findPath("A");
    auto* b = rt->findPath("B");
    ASSERT_TRUE(a && b);
    auto* h = a->getComponent<Holder>();
    EXPECT_EQ(a->tag(), "Player");
    EXPECT_FLOAT_EQ(a->localScale().y, 2.0f);
    EXPECT_EQ(h->n, -4);
    EXPECT_FLOAT_EQ(h->f, 2.5f);
    EXPECT_EQ(h->s, "hi");
    EXPECT_FLOAT_EQ(h->c.w, 1.0f) << "a colour of three numbers is opaque";
    EXPECT_EQ(h->obj.get(), rt->findPath("A/Child"));
    // The child was loaded inactive, and a reference to it still resolves.
    EXPECT_FALSE(h->obj->activeSelf());
    // The file gives the path of an object, but the field refers to a Holder, so the loader looks
    // up the component of that type on the object.
    EXPECT_EQ(h->other.get(), b->getComponent<Holder>());
    ASSERT_EQ(h->list.size(), 3u);
    // null becomes an empty reference and keeps its place, so the third entry stays at index 2.
    EXPECT_FALSE(h->list[1]);
    ASSERT_TRUE(h->tmpl);
    EXPECT_EQ(h->tmpl.root->tag(), "Defence");
    EXPECT_EQ(rt->find("Box"), nullptr) << "a template's prototype is not part of the scene";
    // A loose check: any value from 0.2 to 0.8 passes, so it shows a usable curve without fixing
    // its exact shape.
    EXPECT_NEAR(h->curve.evaluate(0.5f), 0.5f, 0.3f);

    b->getComponent<zo::UiButton>()->click();
    // One click runs the whole list in order: Hit adds 1 and Add adds 10, which gives 11. Drop and
    // Paint leave hits alone and fill given.
    EXPECT_EQ(b->getComponent<Holder>()->hits, 11);
    using Given = std::vector<std::pair<zo::SceneObject*, int>>;
    EXPECT_EQ(b->getComponent<Holder>()->given, (Given{{rt->findPath("A/Child"), -1}, {a, 3}}))
        << "a scene event hands over the object it names";

    zo::SceneObject* box = rt->instantiate(h->tmpl, {0, 0, 5});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getComponent<Holder>()->n, 5);
    // The prototype has the same tag as the instance, so a count of 1 shows that the prototype is
    // not found by tag either.
    EXPECT_EQ(rt->findWithTag("Defence").size(), 1u);
}

// Play again builds the scene again from what the first load checked: every
// reference, forward ones and those in events included, must lead into the
// objects of the new build, never the ones the last build made.
TEST_F(LoaderTest, AReloadedSceneRefersToItsNewObjects) {
    // Here "tmpl" is given as an object of the scene and not as the name of a template file, so
    // its root has to be B itself, and it must move to the new B with each load.
    std::ofstream(dir / "scenes" / "Again.json") << R"({ "objects": [
      { "name": "A", "components": [ { "type": "Holder", "fields": {
            "obj": "A/Child", "other": "B", "list": ["B", "A/Child"], "tmpl": { "object": "B" } } } ],
        "children": [ { "name": "Child" } ] },
      { "name": "B", "components": [ { "type": "Holder", "fields": { "n": 2 } },
          { "type": "UiButton", "fields": { "onClick": [
              { "target": "B", "component": "Holder", "call": "Paint", "object": "A/Child", "arg": 4 } ] } } ] }
    ] })";
    // The first round loads the file, and the later ones build it again; the third starts from a
    // scene that was itself a rebuild.
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        // An empty optional means the scene was loaded.
        ASSERT_EQ(rt->loadSceneNow("Again"), std::nullopt);
        zo::SceneObject* a = rt->findPath("A");
        zo::SceneObject* b = rt->findPath("B");
        zo::SceneObject* child = rt->findPath("A/Child");
        ASSERT_TRUE(a && b && child);
        auto* h = a->getComponent<Holder>();
        EXPECT_EQ(h->obj.get(), child);
        EXPECT_EQ(h->other.get(), b->getComponent<Holder>());
        ASSERT_EQ(h->list.size(), 2u);
        EXPECT_EQ(h->list[0].get(), b);
        EXPECT_EQ(h->list[1].get(), child);
        EXPECT_EQ(h->tmpl.root.get(), b);
        EXPECT_EQ(b->getComponent<Holder>()->n, 2);
        b->getComponent<zo::UiButton>()->click();
        using Given = std::vector<std::pair<zo::SceneObject*, int>>;
        // Exactly one entry in each round: the Holder is new as well, for one kept from the last
        // load would have gathered two entries by the second round.
        EXPECT_EQ(b->getComponent<Holder>()->given, (Given{{child, 4}}));
        // The three are A, its Child and B.
        EXPECT_EQ(rt->liveObjectCount(), 3u) << "the last build's objects are gone";
    }
}

TEST_F(LoaderTest, ACopyHandsOverItsOwnObjectsNotTheOriginals) {
    const char* text = R"({ "objects": [
      { "name": "C", "components": [ { "type": "Holder" },
          { "type": "UiButton", "fields": { "onClick": [
              { "target": "C", "component": "Holder", "call": "Paint", "object": "C/D", "arg": 7 } ] } } ],
        "children": [ { "name": "D" } ] } ] })";
    auto r = rt->loader().buildText(text, "copy.json");
    ASSERT_TRUE(r.ok()) << r.error;
    rt->wake(r.roots);
    zo::SceneObject* original = rt->findPath("C");
    // A template can wrap a live scene object, and instantiate() then copies that object with its
    // components and children.
    zo::SceneObject* copy = rt->instantiate(zo::Template{zo::Ref<zo::SceneObject>(original)}, {0, 0, 0});
    ASSERT_TRUE(copy);
    copy->getComponent<zo::UiButton>()->click();
    using Given = std::vector<std::pair<zo::SceneObject*, int>>;
    // Both the event's target and the object it hands over lie inside the copied tree, so both
    // must point into the copy. A copy that kept the old links would record the call on the
    // original, or hand over the original's D.
    EXPECT_EQ(copy->getComponent<Holder>()->given, (Given{{copy->findChild("D"), 7}}));
    EXPECT_TRUE(original->getComponent<Holder>()->given.empty());
}

struct BadCase {
    // Also the last part of the test's name, so it has to be unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* text;
    const char* where;  // the JSON path the line must name
    const char* what;   // a word of what was expected
};

class BadFileTest : public LoaderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFileTest, GivesOneLineWithFilePathAndExpectationAndBuildsNothing) {
    const BadCase& c = GetParam();
    // An error may turn up after some objects have been made, for instance a bad reference in the
    // last component. The count shows that those objects are taken away again.
    const std::size_t before = rt->liveObjectCount();
    auto r = rt->loader().buildText(c.text, "bad.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // The name given to buildText() must open the line, so the reader knows which file to correct.
    EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error;
    // A plain substring search, so a case may give the whole path or just its end, such as
    // "fields.n".
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
    EXPECT_EQ(rt->liveObjectCount(), before);
}

// The path in each case leads to the smallest faulty part: the "Z" in a list of two is reported at
// list[1], not at the list, and a missing key is named by the path it should have had, as in
// onClick[0].arg. "$" is the document as a whole. Numbers are not bent to fit: 1.5 is not cut down
// to 1, and 4294967296, which is 2 to the power of 32, is not wrapped to 0. An argument too many
// is an error just like one too few.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadFileTest,
    ::testing::Values(
        BadCase{"malformed", R"({ "objects": [ { "name": "A" )", "$", "well-formed JSON"},
        BadCase{"not_an_object", R"([1, 2])", "$", "expected an object"},
        BadCase{"no_objects", R"({ "things": [] })", "$.things", "unknown key"},
        BadCase{"unnamed", R"({ "objects": [ { "tag": "x" } ] })", "objects[0].name", "non-empty string"},
        BadCase{"unknown_class", R"({ "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })",
                "objects[0].components[0].type", "known component class"},
        BadCase{"unknown_field", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "m": 1 } } ] } ] })",
                "objects[0].components[0].fields.m", "a field of Holder"},
        BadCase{"state_is_not_loadable", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "hits": 1 } } ] } ] })",
                "fields.hits", "a field of Holder"},
        BadCase{"wrong_type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "n": "five" } } ] } ] })",
                "objects[0].components[0].fields.n", "an integer"},
        BadCase{"float_for_int", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "n": 1.5 } } ] } ] })",
                "fields.n", "an integer"},
        BadCase{"int_overflow", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "n": 4294967296 } } ] } ] })",
                "fields.n", "32 bits"},
        BadCase{"short_vector", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "v": [1, 2] } } ] } ] })",
                "fields.v", "3 numbers"},
        BadCase{"dangling_reference", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "obj": "A/Ghost" } } ] } ] })",
                "fields.obj", "path to an object"},
        BadCase{"reference_without_component", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "other": "B" } } ] }, { "name": "B" } ] })",
                "fields.other", "Holder"},
        BadCase{"dangling_in_list", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "list": ["A", "Z"] } } ] } ] })",
                "fields.list[1]", "path to an object"},
        BadCase{"missing_template", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "tmpl": "Nowhere" } } ] } ] })",
                "fields.tmpl", "template that loads"},
        BadCase{"template_path", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "tmpl": "../scenes/x" } } ] } ] })",
                "fields.tmpl", "path separators"},
        BadCase{"template_cycle", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { "tmpl": "Loop" } } ] } ] })",
                "fields.tmpl", "uses itself"},
        BadCase{"unknown_entry", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Nope" } ] } } ] } ] })",
                "onClick[0].call", "entry point of Holder"},
        BadCase{"entry_argument_missing", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Add" } ] } } ] } ] })",
                "onClick[0].arg", "integer argument"},
        BadCase{"entry_object_missing", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Drop" } ] } } ] } ] })",
                "onClick[0].object", "path of the object"},
        BadCase{"entry_object_dangling", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Paint", "object": "A/Ghost", "arg": 1 } ] } } ] } ] })",
                "onClick[0].object", "path to an object"},
        BadCase{"entry_object_argument_missing", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Paint", "object": "A" } ] } } ] } ] })",
                "onClick[0].arg", "integer argument"},
        BadCase{"object_for_plain_entry", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" }, { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Hit", "object": "A" } ] } } ] } ] })",
                "onClick[0].object", "takes no object"},
        BadCase{"event_target_lacks_component", R"({ "objects": [ { "name": "A", "components": [ { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Hit" } ] } } ] } ] })",
                "onClick[0].component", "Holder on \"A\""},
        BadCase{"bad_transform", R"({ "objects": [ { "name": "A", "transform": { "position": [0, 0, "z"] } } ] })",
                "objects[0].transform.position", "3 numbers"},
        BadCase{"typo_key", R"({ "objects": [ { "name": "A", "childs": [] } ] })", "objects[0].childs", "unknown key"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// Files made to hurt: huge numbers, deep nesting, huge tokens, terminal
// escapes, fields asking for huge allocations. Each is refused with one short
// printable line naming the file, the JSON path and what was expected.
struct HostileCase {
    const char* name;
    // A function and not a string, so that an input of many megabytes is made when its case runs
    // and freed afterwards, instead of all of them being held from program start.
    std::function<std::string()> text;
    const char* where;
    const char* what;
};

// Both parts are pasted in as they are, with no quoting or escaping. A string value therefore has
// to bring its own quotes, and number text such as 1e999 reaches the parser unchanged.
std::string withHolderField(const std::string& field, const std::string& value) {
    return R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "fields": { ")" + field + "\": " + value +
           " } } ] } ] }";
}

// Puts one object "N" inside another depth times, with "Leaf" at the bottom. Each step adds two
// levels of JSON, an object and an array, to the two of the outer frame: 30 steps give 62, and 32
// give 66, which is past the limit of 64.
std::string nestedChildren(std::size_t depth) {
    std::string open, close;
    // The two halves grow in a loop, so a depth of 100000 needs no recursion on this side.
    for (std::size_t i = 0; i < depth; ++i) {
        open += R"({ "name": "N", "children": [ )";
        close += " ] }";
    }
    return R"({ "objects": [ )" + open + R"({ "name": "Leaf" })" + close + " ] }";
}

class HostileFileTest : public LoaderTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFileTest, IsRefusedWithOneShortPrintableLine) {
    const HostileCase& c = GetParam();
    const std::size_t before = rt->liveObjectCount();
    auto r = rt->loader().buildText(c.text(), "bad.json");
    ASSERT_FALSE(r.ok());
    // The output is cut to 300 characters, so a failing case does not flood the log with a
    // megabyte of input.
    EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error.substr(0, 300);
    // The limit holds for inputs with names a megabyte long too, so the message has to shorten
    // what it quotes.
    EXPECT_LT(r.error.size(), 400u) << r.error.substr(0, 300);
    // Only printable ASCII passes, from the space to the tilde. That rules out line breaks as
    // well, so there is no separate check for a single line. The loop stops at the first bad byte
    // and prints it as a number.
    for (unsigned char ch : r.error) ASSERT_TRUE(ch >= 0x20 && ch < 0x7f) << "byte " << int(ch) << " in " << r.error.substr(0, 300);
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
    EXPECT_EQ(rt->liveObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, HostileFileTest,
    ::testing::Values(
        HostileCase{"number_beyond_double", [] { return withHolderField("f", "1e999"); }, "fields.f", "fits a double"},
        HostileCase{"negative_number_beyond_double_in_transform",
                    [] { return std::string(R"({ "objects": [ { "name": "A", "transform": { "position": [0, -1e400, 0] } } ] })"); },
                    "objects[0].transform.position[1]", "fits a double"},
        HostileCase{"number_beyond_double_in_an_unknown_key",
                    [] { return std::string(R"({ "objects": [], "x": [1e999] })"); }, "x[0]", "fits a double"},
        HostileCase{"number_beyond_float", [] { return withHolderField("f", "1e300"); }, "fields.f", "fits a float"},
        HostileCase{"number_beyond_float_in_a_vector", [] { return withHolderField("v", "[0, 0, 3.5e38]"); }, "fields.v", "3 numbers"},
        HostileCase{"array_a_million_deep_in_a_field",
                    [] { return withHolderField("s", std::string(1000000, '[') + std::string(1000000, ']')); },
                    "objects[0].components[0].fields.s[0][0]", "64 levels of nesting"},
        HostileCase{"children_a_hundred_thousand_deep", [] { return nestedChildren(100000); },
                    "objects[0].children[0].children[0]", "64 levels of nesting"},
        HostileCase{"children_just_too_deep", [] { return nestedChildren(32); }, "children[0]", "64 levels of nesting"},
        HostileCase{"megabyte_key", [] { return withHolderField(std::string(1 << 20, 'k'), "1"); }, "fields", "printable characters"},
        HostileCase{"escape_sequence_in_a_key", [] { return withHolderField("\\u001b[2J", "1"); }, "fields", "\\x1b[2J"},
        HostileCase{"fifty_megabyte_class_name",
                    [] { return R"({ "objects": [ { "name": "A", "components": [ { "type": ")" + std::string(50 << 20, 'X') + R"(" } ] } ] })"; },
                    "bad.json: $", "at most 16 MiB"},
        HostileCase{"megabyte_class_name",
                    [] { return R"({ "objects": [ { "name": "A", "components": [ { "type": ")" + std::string(1 << 20, 'X') + R"(" } ] } ] })"; },
                    "objects[0].components[0].type", "XXXX..."},
        HostileCase{"escape_sequence_in_a_class_name",
                    [] { return std::string(R"({ "objects": [ { "name": "A", "components": [ { "type": "\u001b]0;owned\u0007" } ] } ] })"); },
                    "components[0].type", "\\x1b]0;owned\\x07"},
        HostileCase{"escape_sequence_in_a_reference", [] { return withHolderField("obj", R"("\u001b[31mA")"); }, "fields.obj", "\\x1b[31mA"},
        HostileCase{"unterminated_megabyte_string",
                    [] { return R"({ "objects": [ { "name": ")" + std::string(1 << 20, 'n'); }, "$", "well-formed JSON"},
        HostileCase{"control_character_in_a_string", [] { return std::string("{ \"objects\": [ { \"name\": \"a\x01\" } ] }"); },
                    "$", "well-formed JSON"},
        HostileCase{"max_particles_at_int_max",
                    [] { return std::string(R"({ "objects": [ { "name": "P", "components": [ { "type": "ParticleEmitter", "fields": { "maxParticles": 2147483647 } } ] } ] })"); },
                    "fields.maxParticles", "an integer from 0 to 10000"},
        HostileCase{"negative_burst",
                    [] { return std::string(R"({ "objects": [ { "name": "P", "components": [ { "type": "ParticleEmitter", "fields": { "burst": -1 } } ] } ] })"); },
                    "fields.burst", "from 0 to 10000"},
        HostileCase{"particle_rate_that_never_ends",
                    [] { return std::string(R"({ "objects": [ { "name": "P", "components": [ { "type": "ParticleEmitter", "fields": { "rate": 1e30 } } ] } ] })"); },
                    "fields.rate", "a number from 0 to 10000"},
        HostileCase{"drop_count_range_at_int_max",
                    [] { return std::string(R"({ "objects": [ { "name": "D", "components": [ { "type": "Zo_DefenceMake", "fields": { "DropNumRangeMax": 2147483647 } } ] } ] })"); },
                    "fields.DropNumRangeMax", "from 0 to 10000"},
        HostileCase{"switched_object_count_at_int_max",
                    [] { return std::string(R"({ "objects": [ { "name": "M", "components": [ { "type": "Zo_MouseSynchronize", "fields": { "nObjNum": 2147483647 } } ] } ] })"); },
                    "fields.nObjNum", "from 0 to 10000"},
        HostileCase{"path_points_at_int_min",
                    [] { return std::string(R"({ "objects": [ { "name": "M", "components": [ { "type": "Zo_Qx_MoveObj", "fields": { "nPointNum": -2147483648 } } ] } ] })"); },
                    "fields.nPointNum", "from 0 to 10000"},
        HostileCase{"file_beyond_the_size_limit",
                    [] { return withHolderField("s", "\"" + std::string(17 << 20, 's') + "\""); }, "bad.json: $", "at most 16 MiB"}),
    [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST_F(LoaderTest, NestingWithinTheLimitStillLoads) {
    // 30 levels of children are 62 of JSON: far beyond the game's own 7.
    auto r = rt->loader().buildText(nestedChildren(30), "deep.json");
    ASSERT_TRUE(r.ok()) << r.error;
    rt->wake(r.roots);
    // The path has 30 parts named N, the first set here and 29 added by the loop, which is why it
    // starts at 1.
    std::string path = "N";
    for (int i = 1; i < 30; ++i) path += "/N";
    EXPECT_NE(rt->findPath(path + "/Leaf"), nullptr);
    // Both numbers are exactly at the upper limit, which is still allowed: the range 0 to 10000
    // includes its ends.
    auto limit = rt->loader().buildText(
        R"({ "objects": [ { "name": "P", "components": [ { "type": "ParticleEmitter", "fields": { "maxParticles": 10000, "rate": 10000 } } ] } ] })",
        "limit.json");
    EXPECT_TRUE(limit.ok()) << limit.error;
}

// An interval no frame can work off (elapsed - 1e-30 == elapsed) used to hold
// the frame for ever; a frame now fires a few events and goes on.
TEST_F(LoaderTest, AnimationEventsWithATinyIntervalDoNotHoldTheFrame) {
    auto r = rt->loader().buildText(R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder" },
        { "type": "AnimationEvents", "fields": { "interval": 1e-30,
          "onEvent": [ { "target": "A", "component": "Holder", "call": "Hit" } ] } } ] } ] })",
                                    "tiny.json");
    ASSERT_TRUE(r.ok()) << r.error;
    rt->wake(r.roots);
    for (int i = 0; i < 3; ++i) rt->frame(1.0f / 60.0f);
    const int hits = rt->findPath("A")->getComponent<Holder>()->hits;
    EXPECT_GT(hits, 0);
    // At most 8 events are fired in one frame, so three frames give no more than 24 hits.
    EXPECT_LE(hits, 3 * 8);
}

TEST_F(LoaderTest, TemplatesUsingTemplatesEndAtTheChainLimit) {
    // Writes templates numbered from 0, each naming the next in its "tmpl" field. The last one has
    // null there, so the chain ends by itself and is not a cycle.
    auto chain = [&](const std::string& prefix, int length) {
        for (int i = 0; i < length; ++i) {
            const std::string next = i + 1 < length ? "\"" + prefix + std::to_string(i + 1) + "\"" : "null";
            std::ofstream(dir / "templates" / (prefix + std::to_string(i) + ".json"))
                << R"({ "objects": [ { "name": "T", "components": [ { "type": "Holder", "fields": { "tmpl": )" << next << " } } ] } ] }";
        }
    };
    // 8 templates stay within the limit of 16 and 40 go well past it. The files have to be there
    // before the scenes that name them are built.
    chain("Short", 8);
    chain("Long", 40);
    auto ok = rt->loader().buildText(withHolderField("tmpl", "\"Short0\""), "short.json");
    EXPECT_TRUE(ok.ok()) << ok.error;
    // No file here names itself or an earlier one, so a check for cycles would find nothing; it is
    // the depth that is refused.
    auto r = rt->loader().buildText(withHolderField("tmpl", "\"Long0\""), "long.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("nested at most 16 deep"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

// A scene that is there but cannot be read is not "no scene named ...".
TEST_F(LoaderTest, UnreadableSceneFileSaysWhyNotThatItIsMissing) {
    // A folder with the name of a scene file: it exists, so the answer must give the reason it
    // cannot be read.
    std::filesystem::create_directories(dir / "scenes" / "Folder.json");
    const std::string folder = rt->loader().checkScene("Folder");
    EXPECT_NE(folder.find("cannot read the scene file: Is a directory"), std::string::npos) << folder;
    // A player told that the scene does not exist would look for the wrong cause, so that wording
    // must not appear here.
    EXPECT_EQ(folder.find("no scene named"), std::string::npos) << folder;

    const std::string missing = rt->loader().checkScene("Nowhere");
    EXPECT_NE(missing.find("no scene named \"Nowhere\""), std::string::npos) << missing;

    std::ofstream(dir / "scenes" / "Locked.json") << R"({ "objects": [] })";
    // Takes away all rights to the file. TearDown() can still delete it, since that depends on the
    // rights to the folder.
    std::filesystem::permissions(dir / "scenes" / "Locked.json", std::filesystem::perms::none);
    // Root reads any file: look from an unprivileged child process.
    int fds[2];
    // A failed expectation in the child would not reach this process, so the child sends the
    // loader's line back through a pipe and the parent checks it.
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has its own copy of the Runtime and leaves through _exit() on each path. An
    // ordinary return would go on into TearDown() and delete the folder the parent still uses.
    if (child == 0) {
        ::close(fds[0]);
        // The group is changed before the user, because after setuid() the process no longer has
        // the right to change its group. When the test does not run as root, the file's
        // permissions already apply and nothing is changed. Status 3 reports that the rights could
        // not be dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string line = rt->loader().checkScene("Locked");
        // A line written only in part counts as a failure too, and ends in status 4.
        const bool written = ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string locked;
    char buf[512];
    // read() returns 0 only when no write end is open any more. The parent closed its own just
    // above, and the child's closes when it exits; without that close this loop would wait for
    // ever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) locked.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // Waits after the pipe has been read to its end, so a child with much to write cannot get
    // stuck on a full pipe while the parent waits for it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Statuses 3 and 4 stop the test here, so a child that could not do its part is not mistaken
    // for a wrong message from the loader.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged child failed: " << status;
    EXPECT_NE(locked.find("cannot read the scene file: Permission denied"), std::string::npos) << locked;
    EXPECT_EQ(locked.find("no scene named"), std::string::npos) << locked;
}

TEST(SceneNames, OnlyPlainNamesReachTheFileSystem) {
    struct Case {
        const char* name;
        bool ok;
    };
    // Letters, digits, '_' and '-' pass. Dots are refused altogether, which covers ".." and also
    // "Main.json", as a scene is named without its extension. Both kinds of slash are refused, and
    // so is a letter outside ASCII, here two bytes of UTF-8.
    const Case cases[] = {{"Main", true},        {"Gate_2-b", true},   {"", false},
                          {"../etc/passwd", false}, {"a/b", false},    {"a\\b", false},
                          {"..", false},         {"Main.json", false}, {"M\xc3\xa4in", false}};
    // checkName() returns an empty text for a good name and the reason for any other.
    for (const Case& c : cases) EXPECT_EQ(SceneLoader::checkName(c.name).empty(), c.ok) << c.name;
    EXPECT_NE(SceneLoader::checkName("../x").find("path separators"), std::string::npos);
    // The one escape byte in the name comes back as the four characters \x1b, while the printable
    // rest is quoted unchanged. The whole text is compared, so the wording of the rule is fixed
    // here as well.
    EXPECT_EQ(SceneLoader::checkName("a\x1b[2Jb"), "the name \"a\\x1b[2Jb\" is refused: use letters, digits, '_' and '-' only")
        << "a name's control characters never reach the terminal";
}

}  // namespace
