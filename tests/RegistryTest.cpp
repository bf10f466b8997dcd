// The registry's accessors and entry points reach the right member, also in
// a class whose Component part does not start the object.
#include "engine/Runtime.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// It has a vtable and data of its own, so as the first base it takes the front of a Shifted and
// the Component part lies behind it. The three known numbers show whether a write through an
// unmoved pointer landed here.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};

// Component second among the bases: every access goes through a cast that
// moves the pointer.
class Shifted : public Padding, public zo::Component {
public:
    // The strings are the names both tests look up through ClassInfo, so a rename here has to be
    // matched in their case tables.
    static void describe(zo::ClassBuilder<Shifted>& r) {
        r.field("flag", &Shifted::flag)
            .field("count", &Shifted::count)
            .field("scale", &Shifted::scale)
            .field("label", &Shifted::label)
            .field("where", &Shifted::where)
            .field("names", &Shifted::names);
        // Set and read by name like the fields above, but its FieldInfo reports persistent as
        // false, which the first test checks at its end.
        r.state("seen", &Shifted::seen);
        // No member stands behind "half": the getter derives it from scale and the setter writes
        // scale back. With scale at 2.5 it reads 1.25, and setting it to 4 leaves scale at 8.
        r.property<float>(
            "half", [](const Shifted& s) { return s.scale / 2; }, [](Shifted& s, float v) { s.scale = v * 2; });
        // The signatures differ on purpose: no argument, each plain kind, a string by reference
        // and by value, an object alone or with a number, and a virtual method.
        r.entry("Ping", &Shifted::Ping)
            .entry("Add", &Shifted::Add)
            .entry("Grow", &Shifted::Grow)
            .entry("Flip", &Shifted::Flip)
            .entry("Name", &Shifted::Name)
            .entry("Copy", &Shifted::Copy)
            .entry("Hold", &Shifted::Hold)
            .entry("Mark", &Shifted::Mark)
            .entry("Weigh", &Shifted::Weigh)
            .entry("Poke", &Shifted::Poke);
    }
    bool flag = false;
    int count = 0;
    float scale = 0;
    std::string label;
    glm::vec3 where{0};
    std::vector<std::string> names;
    // The entry methods append to this and end their text with a semicolon, so several calls can
    // be read back in order from one string.
    std::string seen;

    void Ping() { seen += "ping;"; }
    void Add(int k) { seen += "add " + std::to_string(k) + ";"; }
    // Ten times the value cut to an int keeps float formatting out of the expected text: 1.5 gives
    // "grow 15;".
    void Grow(float f) { seen += "grow " + std::to_string(static_cast<int>(f * 10)) + ";"; }
    void Flip(bool b) { seen += b ? "flip on;" : "flip off;"; }
    void Name(const std::string& s) { seen += "name " + s + ";"; }
    void Copy(std::string s) { seen += "copy " + s + ";"; }
    void Hold(zo::SceneObject* o) { seen += "hold " + who(o) + ";"; }
    void Mark(zo::SceneObject* o, int k) { seen += "mark " + who(o) + " " + std::to_string(k) + ";"; }
    void Weigh(zo::SceneObject* o, float f) {
        seen += "weigh " + who(o) + " " + std::to_string(static_cast<int>(f * 10)) + ";";
    }
    virtual void Poke() { seen += "poke;"; }

private:
    // A null object becomes "none", which is how a call without an object shows in the text.
    static std::string who(zo::SceneObject* o) { return o ? o->name() : "none"; }
};
ZO_REGISTER(Shifted)

class ShiftedMore : public Shifted {
public:
    void Poke() override { seen += "poke more;"; }
};

TEST(Registry, FieldsAndPropertiesReadBackWhatWasSetOnTheirOwnMember) {
    const zo::ClassInfo* info = zo::Registry::instance().find("Shifted");
    ASSERT_NE(info, nullptr);
    std::unique_ptr<zo::Component> made = info->create();
    auto* s = dynamic_cast<Shifted*>(made.get());
    ASSERT_NE(s, nullptr);

    struct Case {
        const char* field;
        zo::FieldValue value;
    };
    // Each value is stored under the type its member has, since the loop compares the index of the
    // variant that comes back with the one put in.
    const std::vector<Case> cases = {
        {"flag", {true}},
        {"count", {-7}},
        {"scale", {2.5f}},
        {"label", {std::string("left")}},
        {"where", {glm::vec3(1, -2, 3)}},
        {"names", {zo::FieldList{{std::string("a")}, {std::string("b")}}}},
        {"seen", {std::string("state")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const zo::FieldInfo* f = info->field(c.field);
        ASSERT_NE(f, nullptr);
        f->set(*made, c.value);
        // This compares just the kind of value; the values themselves are checked on the members
        // after the loop.
        EXPECT_EQ(f->get(*made).v.index(), c.value.v.index());
    }
    // Read straight from the object once all the sets are done, so a set that hit a neighbour's
    // member would show as well.
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->count, -7);
    EXPECT_EQ(s->scale, 2.5f);
    EXPECT_EQ(s->label, "left");
    EXPECT_EQ(s->where, glm::vec3(1, -2, 3));
    EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s->seen, "state");
    EXPECT_EQ(s->pad[0], 1);  // the other base is left alone
    EXPECT_EQ(s->pad[2], 3);
    EXPECT_EQ(std::get<int>(info->field("count")->get(*made).v), -7);
    EXPECT_EQ(std::get<std::string>(info->field("label")->get(*made).v), "left");

    const zo::FieldInfo* half = info->field("half");
    ASSERT_NE(half, nullptr);
    // The loop left scale at 2.5. These numbers are exact in binary, so plain equality works.
    EXPECT_EQ(std::get<float>(half->get(*made).v), 1.25f);
    half->set(*made, {4.0f});
    EXPECT_EQ(s->scale, 8.0f);
    EXPECT_FALSE(info->field("seen")->persistent);
}

TEST(Registry, EntryPointsCallTheirMemberWithTheArgumentAndTheObject) {
    zo::engine::Runtime rt;
    zo::SceneObject* host = rt.createObject("host");
    zo::SceneObject* other = rt.createObject("other");
    auto* s = host->addComponent<Shifted>();
    const zo::ClassInfo* info = zo::Registry::instance().of(*s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->findOn(*host), s);
    EXPECT_EQ(info->findOn(*other), nullptr);

    struct Case {
        const char* entry;
        zo::ArgKind kind;
        bool takesObject;
        zo::EntryArg arg;
        const char* seen;
    };
    // Hold has kind None although it takes an object: the object is counted by takesObject and not
    // by the argument kind.
    const std::vector<Case> cases = {
        {"Ping", zo::ArgKind::None, false, {}, "ping;"},
        {"Add", zo::ArgKind::Int, false, {3}, "add 3;"},
        {"Grow", zo::ArgKind::Float, false, {1.5f}, "grow 15;"},
        {"Flip", zo::ArgKind::Bool, false, {true}, "flip on;"},
        {"Name", zo::ArgKind::String, false, {std::string("ann")}, "name ann;"},
        {"Copy", zo::ArgKind::String, false, {std::string("bob")}, "copy bob;"},
        {"Hold", zo::ArgKind::None, true, {}, "hold other;"},
        {"Mark", zo::ArgKind::Int, true, {4}, "mark other 4;"},
        {"Weigh", zo::ArgKind::Float, true, {0.5f}, "weigh other 5;"},
        {"Poke", zo::ArgKind::None, false, {}, "poke;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const zo::EntryPoint* e = info->entry(c.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->arg, c.kind);
        EXPECT_EQ(e->takesObject, c.takesObject);
        s->seen.clear();
        // The object is passed in each case; for entries that take none, such as Ping, the
        // expected text shows it makes no difference.
        e->callWithObject(*s, other, c.arg);
        EXPECT_EQ(s->seen, c.seen);
    }

    // A bound event passes its object; a plain call passes none.
    s->seen.clear();
    zo::UiEvent ev;
    // The binding holds the target, the entry point, its argument and the object, so invoke()
    // needs nothing more and writes "mark other 9;".
    ev.bindings.push_back({zo::Ref<zo::Component>(s), info->entry("Mark"), zo::EntryArg{9}, zo::Ref<zo::SceneObject>(other)});
    ev.invoke();
    info->entry("Mark")->call(*s, zo::EntryArg{2});
    EXPECT_EQ(s->seen, "mark other 9;mark none 2;");

    // A virtual entry point registered on the base calls the override.
    ShiftedMore more;
    // The entry was looked up on Shifted's ClassInfo and ShiftedMore registers nothing, so the
    // override is reached by virtual dispatch alone.
    info->entry("Poke")->call(more, zo::EntryArg{});
    EXPECT_EQ(more.seen, "poke more;");
}

}  // namespace
