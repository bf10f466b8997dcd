// Scene and template files: what loads, and the one-line error of what doesn't.
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;
using zo::engine::SceneLoader;

namespace {

class Holder : public zo::Component {
public:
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
        r.state("hits", &Holder::hits);
        r.entry("Hit", &Holder::Hit).entry("Add", &Holder::Add);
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
};
ZO_REGISTER(Holder)

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("zo-loader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        std::ofstream(dir / "templates" / "Box.json")
            << R"({ "objects": [ { "name": "Box", "tag": "Defence", "components": [ { "type": "Holder", "fields": { "n": 5 } } ] } ] })";
        std::ofstream(dir / "templates" / "Loop.json")
            << R"({ "objects": [ { "name": "L", "components": [ { "type": "Holder", "fields": { "tmpl": "Loop" } } ] } ] })";
        rt = std::make_unique<Runtime>(RuntimeOptions{.assets = dir});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::unique_ptr<Runtime> rt;
};

TEST_F(LoaderTest, GoodFileSetsFieldsReferencesTemplatesAndEvents) {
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
              { "target": "B", "component": "Holder", "call": "Add", "arg": 10 } ] } } ] }
    ] })";
    auto r = rt->loader().buildText(text, "test.json");
    ASSERT_TRUE(r.ok()) << r.error;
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
    EXPECT_FALSE(h->obj->activeSelf());
    EXPECT_EQ(h->other.get(), b->getComponent<Holder>());
    ASSERT_EQ(h->list.size(), 3u);
    EXPECT_FALSE(h->list[1]);
    ASSERT_TRUE(h->tmpl);
    EXPECT_EQ(h->tmpl.root->tag(), "Defence");
    EXPECT_EQ(rt->find("Box"), nullptr) << "a template's prototype is not part of the scene";
    EXPECT_NEAR(h->curve.evaluate(0.5f), 0.5f, 0.3f);

    b->getComponent<zo::UiButton>()->click();
    EXPECT_EQ(b->getComponent<Holder>()->hits, 11);

    zo::SceneObject* box = rt->instantiate(h->tmpl, {0, 0, 5});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getComponent<Holder>()->n, 5);
    EXPECT_EQ(rt->findWithTag("Defence").size(), 1u);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* where;  // the JSON path the line must name
    const char* what;   // a word of what was expected
};

class BadFileTest : public LoaderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFileTest, GivesOneLineWithFilePathAndExpectationAndBuildsNothing) {
    const BadCase& c = GetParam();
    const std::size_t before = rt->liveObjectCount();
    auto r = rt->loader().buildText(c.text, "bad.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
    EXPECT_EQ(rt->liveObjectCount(), before);
}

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
        BadCase{"event_target_lacks_component", R"({ "objects": [ { "name": "A", "components": [ { "type": "UiButton", "fields": { "onClick": [ { "target": "A", "component": "Holder", "call": "Hit" } ] } } ] } ] })",
                "onClick[0].component", "Holder on \"A\""},
        BadCase{"bad_transform", R"({ "objects": [ { "name": "A", "transform": { "position": [0, 0, "z"] } } ] })",
                "objects[0].transform.position", "3 numbers"},
        BadCase{"typo_key", R"({ "objects": [ { "name": "A", "childs": [] } ] })", "objects[0].childs", "unknown key"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(SceneNames, OnlyPlainNamesReachTheFileSystem) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"Main", true},        {"Gate_2-b", true},   {"", false},
                          {"../etc/passwd", false}, {"a/b", false},    {"a\\b", false},
                          {"..", false},         {"Main.json", false}, {"M\xc3\xa4in", false}};
    for (const Case& c : cases) EXPECT_EQ(SceneLoader::checkName(c.name).empty(), c.ok) << c.name;
    EXPECT_NE(SceneLoader::checkName("../x").find("path separators"), std::string::npos);
}

}  // namespace
