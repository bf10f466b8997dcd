// The object world and the frame: lifetimes, order, timers, copies, scenes.
#include "engine/Runtime.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// Points at the running test's event list. WorldTest sets it in SetUp() and clears it in
// TearDown(). Fixtures that don't set it leave it null, and then trace() drops what it is given.
std::vector<std::string>* gTrace = nullptr;
void trace(const std::string& s) {
    if (gTrace) gTrace->push_back(s);
}

// Records every callback with its object's name.
class Tracer : public zo::Component {
public:
    // A registered field can be set by name from scene data and is copied with the object.
    static void describe(zo::ClassBuilder<Tracer>& r) { r.field("label", &Tracer::label); }
    std::string label;
    // The label wins over the object's name, so a tracer can be told apart from others on objects
    // of the same name.
    std::string who() const { return label.empty() ? object().name() : label; }
    void awake() override { trace("awake " + who()); }
    void start() override { trace("start " + who()); }
    void update() override { trace("update " + who()); }
    void onDestroy() override { trace("destroy " + who()); }
};
ZO_REGISTER(Tracer)

class EarlyTracer : public Tracer {
public:
    // Lower priorities run first, so these callbacks come before those of a plain Tracer, whatever
    // order the objects were made in.
    static void describe(zo::ClassBuilder<EarlyTracer>& r) { r.priority(-50); }
};
ZO_REGISTER(EarlyTracer)

// Holds references, to check copying and remapping.
class Linker : public zo::Component {
public:
    // Fields are carried over when an object is instantiated, and references among them are
    // remapped. What is declared as state is left at its default in the copy, which is what
    // scratch is here to show.
    static void describe(zo::ClassBuilder<Linker>& r) {
        r.field("target", &Linker::target).field("peer", &Linker::peer).field("count", &Linker::count);
        r.state("scratch", &Linker::scratch);
    }
    zo::Ref<zo::SceneObject> target;
    zo::Ref<Linker> peer;
    int count = 0;
    int scratch = 0;
};
ZO_REGISTER(Linker)

class Waiter : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Waiter>&) {}
    std::vector<double> wakes;  // the clock at each resume
    // Leaves one entry for each stretch of the routine: at once, after half a second, and one
    // frame after that. The length of wakes therefore tells how far it has come.
    zo::Routine run() {
        wakes.push_back(time().time);
        co_await zo::waitSeconds(0.5f);
        wakes.push_back(time().time);
        co_await zo::nextFrame();
        wakes.push_back(time().time);
    }
};
ZO_REGISTER(Waiter)

// A game's own renderer: listed as the built-in it derives from.
class BlinkingRenderer : public zo::MeshRenderer {
public:
    static void describe(zo::ClassBuilder<BlinkingRenderer>&) {}
};
ZO_REGISTER(BlinkingRenderer)

class ShakyCamera : public zo::Camera {
public:
    static void describe(zo::ClassBuilder<ShakyCamera>&) {}
};
ZO_REGISTER(ShakyCamera)

constexpr float kFrame = 1.0f / 60.0f;

// Member order matters: rt is declared after events and so is destroyed first, while the list
// still exists. By then TearDown() has cleared gTrace, so callbacks from rt's destruction aren't
// recorded.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { gTrace = &events; }
    void TearDown() override { gTrace = nullptr; }
    std::vector<std::string> events;
    Runtime rt;
};

// destroy() only marks the object. The frame then removes the whole subtree at its end, and every
// Ref into it reads empty, to the child and its component as well as to the object named in the
// call.
TEST_F(WorldTest, RefReadsEmptyOnlyAfterTheFrameThatDestroysIt) {
    auto* parent = rt.createObject("parent");
    auto* child = rt.createObject("child", parent);
    zo::Ref<zo::SceneObject> p(parent), c(child);
    zo::Ref<Tracer> t(child->addComponent<Tracer>());
    rt.destroy(*parent);
    EXPECT_TRUE(p) << "destroy takes effect at the end of the frame";
    EXPECT_TRUE(parent->destroying());
    rt.frame(kFrame);
    EXPECT_FALSE(p);
    EXPECT_FALSE(c) << "children go with their parent";
    EXPECT_FALSE(t);
    EXPECT_TRUE(t.expired());
    EXPECT_EQ(rt.liveObjectCount(), 0u);
    EXPECT_NE(std::find(events.begin(), events.end(), "destroy child"), events.end());
}

TEST_F(WorldTest, ARefStaysEmptyWhenTheNextObjectTakesItsTargetsMemory) {
    auto* first = rt.createObject("first");
    zo::Ref<zo::SceneObject> gone(first);
    zo::Ref<Tracer> goneComp(first->addComponent<Tracer>());
    // Kept only to compare addresses. It is never read through after the object is gone.
    const void* where = first;
    rt.destroy(*first);
    rt.frame(kFrame);
    auto* next = rt.createObject("next");
    zo::Ref<Tracer> nextComp(next->addComponent<Tracer>());
    // Checks that the test really has its case: without the same address again, the empty handles
    // below would prove nothing about reused memory.
    EXPECT_EQ(static_cast<const void*>(next), where) << "the pool hands the freed block out again";
    EXPECT_FALSE(gone) << "the old handle names the destroyed object, not the new one in its place";
    EXPECT_FALSE(goneComp);
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(nextComp.get(), next->getComponent<Tracer>());
    EXPECT_EQ(rt.find("first"), nullptr);
    EXPECT_EQ(rt.find("next"), next);
}

// Half a second is 30 frames of 1/60 s. If each new request replaced the last, the end would move
// on with every turn of the loop, and the loop would stop at its bound of 100 frames.
TEST_F(WorldTest, DelayedDestroyKeepsTheEarliestRequest) {
    auto* o = rt.createObject("o");
    zo::Ref<zo::SceneObject> ref(o);
    rt.destroy(*o, 0.5f);
    int frames = 0;
    while (ref && frames < 100) {
        rt.destroy(*o, 0.5f);  // repeated every frame, as a behaviour may do
        rt.frame(kFrame);
        ++frames;
    }
    EXPECT_EQ(frames, 30);  // 0.5 s after the first request, not after the last
}

// The early object is made second, so only its priority can put it first. late and late2 share a
// priority and keep the order of their making. Every start comes before the first update.
TEST_F(WorldTest, CallbacksRunByPriorityThenCreationOrder) {
    rt.createObject("late")->addComponent<Tracer>();
    rt.createObject("early")->addComponent<EarlyTracer>();
    rt.createObject("late2")->addComponent<Tracer>();
    // Drops the awake entries, which were recorded as the components were added.
    events.clear();
    rt.frame(kFrame);
    const std::vector<std::string> want{"start early", "start late", "start late2",
                                        "update early", "update late", "update late2"};
    EXPECT_EQ(events, want);
}

TEST_F(WorldTest, ObjectCreatedDuringUpdateStartsNextFrame) {
    class Spawner : public zo::Component {
    public:
        bool done = false;
        void update() override {
            // The flag limits this to one object. Without it each frame would add another, and the
            // second frame's list would hold an extra awake.
            if (!done) world().createObject("spawned")->addComponent<Tracer>();
            done = true;
        }
    };
    rt.createObject("spawner")->addComponent<Spawner>();
    rt.frame(kFrame);
    // The spawner isn't a Tracer, so only the object it makes shows up in the list.
    EXPECT_EQ(events, std::vector<std::string>{"awake spawned"}) << "woken at once, but no update in its first frame";
    events.clear();
    rt.frame(kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"start spawned", "update spawned"}));
}

// awake comes from within setActive(true), before any frame runs, while start and update wait for
// the next frame. Switching the parent off again stops the updates and sends no destroy.
TEST_F(WorldTest, InactiveObjectWakesWhenSwitchedOn) {
    auto* panel = rt.createObject("panel");
    panel->setActive(false);
    auto* button = rt.createObject("button", panel);
    button->addComponent<Tracer>();
    rt.frame(kFrame);
    EXPECT_TRUE(events.empty()) << "nothing runs under an inactive parent";
    panel->setActive(true);
    EXPECT_EQ(events, std::vector<std::string>{"awake button"});
    rt.frame(kFrame);
    EXPECT_EQ(events.back(), "update button");
    panel->setActive(false);
    events.clear();
    rt.frame(kFrame);
    EXPECT_TRUE(events.empty());
}

// An object is live when it and every parent are active; the flag the frame
// reads is kept as flags and parents change, and must always agree with a
// walk up the parents.
TEST_F(WorldTest, LiveFlagFollowsEveryChangeOfFlagsAndParents) {
    auto* a = rt.createObject("a");
    auto* b = rt.createObject("b", a);
    auto* c = rt.createObject("c", b);
    auto* d = rt.createObject("d", c);
    auto* e = rt.createObject("e");
    const std::vector<zo::SceneObject*> all{a, b, c, d, e};
    // Works the answer out afresh from each object's own flag, so it can't share a mistake with
    // the flag the world keeps.
    auto walk = [](const zo::SceneObject* o) {
        for (; o; o = o->parent())
            if (!o->activeSelf()) return false;
        return true;
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The steps build on one another and can't be reordered freely. For example, b can go under d
    // only because c, with d below it, has already left b for e. Before that the move would make a
    // loop. After the last step e is off under a, and c is a live root with d and b below it.
    const std::vector<Step> steps{
        {"the top goes off", [&] { a->setActive(false); }},
        {"a child goes off under it", [&] { c->setActive(false); }},
        {"the top comes on, the child stays off", [&] { a->setActive(true); }},
        {"the off child moves to a live root", [&] { c->setParent(e); }},
        {"the child comes on there", [&] { c->setActive(true); }},
        {"its new root goes off", [&] { e->setActive(false); }},
        {"a live leaf moves under the off root", [&] { b->setParent(d); }},
        {"the off root joins the first tree", [&] { e->setParent(a); }},
        {"a subtree leaves for the roots", [&] { c->setParent(nullptr); }},
        {"its root goes off and on again", [&] { c->setActive(false); c->setActive(true); }},
    };
    for (const Step& step : steps) {
        step.run();
        for (const zo::SceneObject* o : all)
            EXPECT_EQ(o->activeInHierarchy(), walk(o)) << o->name() << " after: " << step.what;
    }
    // A live subtree cut off as it is destroyed: its components go, the rest stays as it was.
    c->setParent(a);
    // Only d carries a Tracer, so the last event shows that destroying c reached its descendants.
    d->addComponent<Tracer>();
    rt.frame(kFrame);
    rt.destroy(*c);
    rt.frame(kFrame);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "destroy d");
    EXPECT_EQ(rt.find("d"), nullptr);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_FALSE(e->activeInHierarchy());
}

// getComponent() finds a built-in by its kind, a subclass of one included, and
// every other class by its type.
TEST_F(WorldTest, GetComponentFindsBuiltInsTheirSubclassesAndBehaviours) {
    auto* o = rt.createObject("o");
    auto* collider = o->addComponent<zo::BoxCollider>();
    auto* renderer = o->addComponent<BlinkingRenderer>();
    auto* camera = o->addComponent<ShakyCamera>();
    auto* tracer = o->addComponent<EarlyTracer>();
    EXPECT_EQ(o->getComponent<zo::BoxCollider>(), collider);
    EXPECT_EQ(o->getComponent<zo::RigidBody>(), nullptr) << "a collider is not a body";
    EXPECT_EQ(o->getComponent<zo::MeshRenderer>(), renderer);
    EXPECT_EQ(o->getComponent<BlinkingRenderer>(), renderer);
    EXPECT_EQ(o->getComponent<zo::Camera>(), camera);
    EXPECT_EQ(o->getComponent<ShakyCamera>(), camera);
    EXPECT_EQ(o->getComponent<zo::Animator>(), nullptr);
    EXPECT_EQ(o->getComponent<Tracer>(), tracer);
    // Asking for the base class lists everything on the object: collider, renderer, camera and
    // tracer make 4. The body is added only after this.
    EXPECT_EQ(o->getComponents<zo::Component>().size(), 4u);
    auto* body = o->addComponent<zo::RigidBody>();
    // The body is found although the collider was there before it.
    EXPECT_EQ(collider->attachedRigidbody(), body);
}

// The window draws from these lists: objects in creation order, then their
// components; what is destroyed leaves at once, what waits under an
// inactive parent joins in its place when it wakes.
TEST_F(WorldTest, DrawingListsKeepCreationOrderAndForgetWhatGoes) {
    // Objects are made in the order first, panel, hidden, last, but their meshes are added in
    // another order, so a list sorted by when components were added would fail.
    auto* first = rt.createObject("first");
    auto* panel = rt.createObject("panel");
    panel->setActive(false);
    auto* hidden = rt.createObject("hidden", panel);
    auto* last = rt.createObject("last");
    auto* lastMesh = last->addComponent<zo::MeshRenderer>();
    auto* firstMesh = first->addComponent<BlinkingRenderer>();  // added later, drawn first
    auto* hiddenMesh = hidden->addComponent<zo::MeshRenderer>();
    auto* label = first->addComponent<zo::TextLabel>();
    auto* sparks = last->addComponent<zo::ParticleEmitter>();
    auto* pose = hidden->addComponent<zo::Animator>();
    using Meshes = std::vector<const zo::MeshRenderer*>;
    // Held by reference on purpose: every check below reads the world's own lists, so changes show
    // without asking again.
    const auto& lists = rt.drawables();
    EXPECT_EQ(lists.meshes, (Meshes{firstMesh, lastMesh})) << "nothing under an inactive parent wakes";
    EXPECT_EQ(lists.labels, std::vector<const zo::TextLabel*>{label});
    EXPECT_EQ(lists.particles, std::vector<const zo::ParticleEmitter*>{sparks});
    EXPECT_TRUE(lists.animators.empty());

    panel->setActive(true);
    EXPECT_EQ(lists.meshes, (Meshes{firstMesh, hiddenMesh, lastMesh})) << "woken in its object's place";
    EXPECT_EQ(lists.animators, std::vector<const zo::Animator*>{pose});
    panel->setActive(false);
    rt.frame(kFrame);
    EXPECT_EQ(lists.meshes.size(), 3u) << "switched off stays listed; the renderer skips it";

    // This destroys one component and leaves its object alive, so sparks on the same object has to
    // stay listed. Destroying the panel takes the hidden child and both its components.
    rt.destroy(*lastMesh);
    rt.destroy(*panel);
    EXPECT_EQ(lists.meshes.size(), 3u) << "gone at the end of the frame, not before";
    rt.frame(kFrame);
    EXPECT_EQ(lists.meshes, Meshes{firstMesh});
    EXPECT_TRUE(lists.animators.empty()) << "the children go with their parent";
    EXPECT_EQ(lists.particles, std::vector<const zo::ParticleEmitter*>{sparks}) << "its neighbour on the object stays";
}

// A component enters the physics when it wakes, not when it is added. On the inactive crate the
// body is therefore unknown until setActive(true), which takes in both at once, before any frame.
TEST_F(WorldTest, BodiesAndCollidersJoinThePhysicsWhenTheyWakeAndLeaveWhenTheyGo) {
    auto* crate = rt.createObject("crate");
    crate->setActive(false);
    auto* body = crate->addComponent<zo::RigidBody>();
    auto* box = crate->addComponent<zo::BoxCollider>();
    EXPECT_FALSE(rt.physics().has(*body));
    crate->setActive(true);
    EXPECT_TRUE(rt.physics().has(*body));
    EXPECT_TRUE(rt.physics().has(*box));
    // Only the component goes. The crate and its box collider live on.
    rt.destroy(*body);
    rt.frame(kFrame);
    EXPECT_TRUE(rt.physics().has(*box)) << "the collider stays, static";
    for (int i = 0; i < 3; ++i) rt.frame(kFrame);  // a physics step or two
    EXPECT_EQ(rt.physics().colliderCount(), 1);
    rt.destroy(*crate);
    // Frames are run before counting, so that physics steps happen after the removal and would
    // bring to light a collider left behind.
    for (int i = 0; i < 3; ++i) rt.frame(kFrame);
    EXPECT_EQ(rt.physics().colliderCount(), 0) << "nothing of the crate is left in the world";
}

// The world keeps its choice of camera until that camera is disabled or destroyed, and only then
// picks the first active one in creation order. That order here is near, offRig, far.
TEST_F(WorldTest, TheMainCameraIsTheFirstActiveOneFromItsWakingUntilItGoes) {
    auto* near = rt.createObject("near");
    auto* nearCam = near->addComponent<ShakyCamera>();  // a camera of its own kind counts too
    EXPECT_EQ(rt.mainCamera(), nearCam) << "a camera counts from its waking, as the meshes it shows";
    rt.frame(kFrame);
    EXPECT_EQ(rt.mainCamera(), nearCam);

    auto* offRig = rt.createObject("offRig");
    offRig->setActive(false);
    auto* offCam = offRig->addComponent<zo::Camera>();
    auto* far = rt.createObject("far");
    auto* farCam = far->addComponent<zo::Camera>();
    rt.frame(kFrame);
    EXPECT_EQ(rt.mainCamera(), nearCam) << "the first stays first";
    nearCam->setEnabled(false);
    EXPECT_EQ(rt.mainCamera(), farCam) << "a disabled camera and one on an inactive object are passed over";
    // Coming back doesn't win the place again, though near is ahead of far in creation order.
    // Otherwise the view could jump when a camera is merely switched on.
    nearCam->setEnabled(true);
    EXPECT_EQ(rt.mainCamera(), farCam) << "the main camera stays until it goes";
    // From here offCam is a candidate as well, but it comes after nearCam, so it has to wait until
    // near is gone.
    offRig->setActive(true);
    rt.frame(kFrame);

    rt.destroy(*farCam);
    EXPECT_EQ(rt.mainCamera(), farCam) << "gone at the end of the frame, not before";
    rt.frame(kFrame);
    EXPECT_EQ(rt.mainCamera(), nearCam);
    rt.destroy(*near);
    rt.frame(kFrame);
    EXPECT_EQ(rt.mainCamera(), offCam) << "woken with its object, and next in line";
    rt.destroy(*offRig);
    rt.frame(kFrame);
    // With no camera left the answer is null, so callers must be ready for that.
    EXPECT_EQ(rt.mainCamera(), nullptr);
}

// Starting a routine runs it straight to its first wait, so one entry exists before the next
// frame. The 40 frames below last about 0.67 s, enough for the half second and the single frame
// after it.
TEST_F(WorldTest, RoutineWaitsSecondsAndFramesAndDiesWithItsComponent) {
    auto* o = rt.createObject("o");
    auto* w = o->addComponent<Waiter>();
    rt.frame(kFrame);  // frame 0
    w->startRoutine(w->run());
    ASSERT_EQ(w->wakes.size(), 1u) << "runs to its first wait at once";
    for (int i = 0; i < 40; ++i) rt.frame(kFrame);
    ASSERT_EQ(w->wakes.size(), 3u);
    EXPECT_NEAR(w->wakes[1] - w->wakes[0], 0.5, 1e-4) << "resumes in the frame 0.5 s later, not before";
    EXPECT_NEAR(w->wakes[2] - w->wakes[1], 1.0 / 60.0, 1e-4);

    auto* o2 = rt.createObject("o2");
    auto* w2 = o2->addComponent<Waiter>();
    w2->startRoutine(w2->run());
    bool called = false;
    w2->invoke(0.1f, [&] { called = true; });
    // Both the routine's wait and the delayed call are pending at this point. A later count of 0
    // timers shows that they were removed and not just skipped when their time came.
    rt.destroy(*o2);
    for (int i = 0; i < 40; ++i) rt.frame(kFrame);
    EXPECT_FALSE(called) << "a delayed call dies with its component";
    EXPECT_EQ(rt.pendingTimers(), 0u);
}

TEST_F(WorldTest, InvokeRunsAfterItsDelay) {
    auto* t = rt.createObject("o")->addComponent<Tracer>();
    // Starts at 0 so that a call that never came can't pass: the expected number is 59.
    std::uint64_t at = 0;
    t->invoke(1.0f, [&] { at = rt.time().frameCount; });
    for (int i = 0; i < 70; ++i) rt.frame(kFrame);
    // One second is 60 frames of 1/60 s, and frames are numbered from 0, so the sixtieth has
    // number 59.
    EXPECT_EQ(at, 59u);
}

// The source tree holds each kind of reference: to an object inside the tree, to a component
// inside it, and to an object outside. Only the inner two may change in the copy.
TEST_F(WorldTest, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    auto* outside = rt.createObject("outside");
    auto* root = rt.createObject("root");
    auto* inner = rt.createObject("inner", root);
    inner->setLocalPosition({1, 2, 3});
    auto* a = root->addComponent<Linker>();
    auto* b = inner->addComponent<Linker>();
    a->target = inner;
    a->peer = b;
    a->count = 7;
    a->scratch = 99;
    b->target = outside;

    // The source is an ordinary object of the world wrapped in a Template. The position given is
    // for the copy's root, and inner parts keep their local offsets, so the inner copy ends at x =
    // 10 + 1 = 11.
    zo::SceneObject* copy = rt.instantiate(zo::Template{zo::Ref<zo::SceneObject>(root)}, {10, 0, 0});
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->children().size(), 1u);
    zo::SceneObject* innerCopy = copy->children()[0];
    auto* ac = copy->getComponent<Linker>();
    auto* bc = innerCopy->getComponent<Linker>();
    EXPECT_EQ(ac->target.get(), innerCopy) << "a reference inside the copied tree points into the copy";
    EXPECT_EQ(ac->peer.get(), bc);
    EXPECT_EQ(bc->target.get(), outside) << "a reference outside the tree is kept";
    EXPECT_EQ(ac->count, 7);
    EXPECT_EQ(ac->scratch, 0) << "run-time state is not copied";
    EXPECT_FLOAT_EQ(innerCopy->position().x, 11.0f);
}

// A point goes through its parent's scale, then the turn, then the move: (0, 0, 1) becomes (0, 0,
// 2), then (2, 0, 0), then (12, 0, 0).
TEST_F(WorldTest, TransformsComposeThroughParents) {
    auto* p = rt.createObject("p");
    p->setLocalPosition({10, 0, 0});
    p->setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    p->setLocalScale({2, 2, 2});
    auto* c = rt.createObject("c", p);
    c->setLocalPosition({0, 0, 1});
    const glm::vec3 w = c->position();
    EXPECT_NEAR(w.x, 12.0f, 1e-5);  // +z turned 90 degrees about y is +x, scaled by 2
    EXPECT_NEAR(w.z, 0.0f, 1e-5);
    // The true keeps the place in the world, so the local values are worked out anew. The parent's
    // scale of 2 moves into the child's own, which is why lossyScale() still reads 2 with no
    // parent.
    c->setParent(nullptr, true);
    EXPECT_NEAR(c->position().x, 12.0f, 1e-5) << "keeping the world position";
    EXPECT_NEAR(c->lossyScale().x, 2.0f, 1e-5);
    c->setPosition({1, 1, 1});
    // The other direction: the child goes under a moved, turned and scaled parent, and its local
    // values must undo all three to leave it at (1, 1, 1).
    c->setParent(p, true);
    EXPECT_NEAR(glm::length(c->position() - glm::vec3(1, 1, 1)), 0.0f, 1e-5);
}

// Parents keep their world matrices between calls: after any change up the
// parents, a child's place, turn and matrix are still those worked out afresh.
TEST_F(WorldTest, KeptMatricesFollowEveryChangeUpTheParents) {
    // The reference to compare with: multiplies the local matrices from the root down on every
    // call and keeps nothing. It is a std::function because it calls itself by name.
    const std::function<glm::mat4(const zo::SceneObject*)> fresh = [&](const zo::SceneObject* o) {
        // The rightmost factor acts first, so this scales, then turns, then moves, the order the
        // engine must follow too.
        const glm::mat4 m = glm::translate(glm::mat4(1.0f), o->localPosition()) * glm::mat4_cast(o->localRotation()) *
                            glm::scale(glm::mat4(1.0f), o->localScale());
        return o->parent() ? fresh(o->parent()) * m : m;
    };
    auto* g = rt.createObject("g");
    auto* p = rt.createObject("p", g);
    auto* c = rt.createObject("c", p);
    auto* h = rt.createObject("h");
    h->setLocalPosition({0, 5, 0});
    c->setLocalPosition({0, 0, 1});
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // Each change starts from what the one before left. Moving the old grandparent comes after p
    // has gone to h's tree, so that change must not touch c at all.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"the grandparent moves", [&] { g->setLocalPosition({3, 0, 0}); }},
        {"the parent turns", [&] { p->setLocalRotation(quarter); }},
        {"the grandparent grows", [&] { g->setLocalScale({2, 2, 2}); }},
        {"the parent is placed in the world", [&] { p->setPosition({1, 2, 3}); }},
        {"the parent moves to another tree", [&] { p->setParent(h, false); }},
        {"the new grandparent moves", [&] { h->setPosition({-4, 0, 0}); }},
        {"the old grandparent moves", [&] { g->setLocalPosition({9, 9, 9}); }},
        {"the parent becomes a root", [&] { p->setParent(nullptr, true); }},
        {"the child is placed and turned", [&] {
             c->setPosition({7, 0, 0});
             c->setRotation(quarter);
         }},
    };
    for (const auto& [what, change] : changes) {
        // What the parents keep is filled before each change.
        EXPECT_EQ(c->position(), glm::vec3(fresh(p) * glm::vec4(c->localPosition(), 1.0f)));
        // These comparisons are exact, with no tolerance. The kept matrices must come from the
        // same products in the same order as fresh(), since even a rounding difference fails.
        EXPECT_EQ(c->localToWorld(), fresh(c));
        (void)c->rotation();
        // Because the reads above have filled what the parents keep, a change that failed to mark
        // it out of date would give the old answer below. With nothing kept, the same mistake
        // would go unseen.
        change();
        SCOPED_TRACE(what);
        EXPECT_EQ(c->localToWorld(), fresh(c));
        EXPECT_EQ(c->position(), glm::vec3(fresh(p) * glm::vec4(c->localPosition(), 1.0f)));
        // The expected turn is built from the rotations alone, not taken out of a matrix, since
        // scale is mixed into the matrices. If p has no parent, its local rotation is already the
        // world one.
        const glm::quat up = p->parent() ? p->parent()->rotation() * p->localRotation() : p->localRotation();
        EXPECT_EQ(c->rotation(), up * c->localRotation());
    }
    EXPECT_NEAR(glm::length(c->position() - glm::vec3(7, 0, 0)), 0.0f, 1e-5f);
}

// Each world numbers its own objects' changes, so a hierarchy never spans two:
// a parent from another world is refused, and two worlds changing in turn,
// their numbers alike, each keep their own matrices right.
TEST_F(WorldTest, KeptMatricesStayWithinTheirWorld) {
    // A second world beside rt, with a tree of the same shape, so that both go through their
    // changes in step.
    Runtime other;
    auto* p = rt.createObject("p");
    auto* c = rt.createObject("c", p);
    auto* q = other.createObject("q");
    auto* d = other.createObject("d", q);
    c->setLocalPosition({0, 0, 1});
    d->setLocalPosition({0, 0, 1});
    // Each turn changes one world and then the other. c is read again after the other world's
    // change, and must still be at (i, 0, 1), not at a place worked out from q's move.
    for (int i = 1; i <= 3; ++i) {
        p->setLocalPosition({float(i), 0, 0});
        EXPECT_EQ(c->position(), glm::vec3(i, 0, 1));
        q->setLocalPosition({0, float(i), 0});
        EXPECT_EQ(d->position(), glm::vec3(0, i, 1));
        EXPECT_EQ(c->position(), glm::vec3(i, 0, 1)) << "the other world's change is no news here";
    }
    // Refusing leaves the object exactly as it was: d keeps its parent q and its place, and below,
    // e stays a root at the origin.
    d->setParent(p, true);
    EXPECT_EQ(d->parent(), q) << "a parent of another world is refused";
    EXPECT_EQ(d->position(), glm::vec3(0, 3, 1));
    auto* e = other.createObject("e");
    e->setParent(p, false);
    EXPECT_EQ(e->parent(), nullptr);
    EXPECT_EQ(e->position(), glm::vec3(0.0f));
}

// The roots list follows every way an object gains or loses its parent, and
// stays in creation order: what a pass over objects() would find.
TEST_F(WorldTest, RootsAreTheObjectsWithoutAParentInCreationOrder) {
    // Finds the roots the slow way, by a pass over all objects in creation order, for the points
    // where the list isn't spelled out.
    auto rootsByScan = [this] {
        std::vector<zo::SceneObject*> out;
        for (auto& o : rt.objects())
            if (!o->parent()) out.push_back(o.get());
        return out;
    };
    using List = std::vector<zo::SceneObject*>;
    auto* a = rt.createObject("a");
    auto* b = rt.createObject("b", a);
    auto* c = rt.createObject("c");
    auto* d = rt.createObject("d", c);
    EXPECT_EQ(rt.roots(), (List{a, c}));
    // After this a, b and c are all roots. b was made between the other two, so it has to be put
    // in between them and not appended.
    b->setParent(nullptr, true);
    EXPECT_EQ(rt.roots(), (List{a, b, c})) << "back in its place, not at the end";
    a->setParent(d, false);
    EXPECT_EQ(rt.roots(), (List{b, c}));
    // Moves d from one parent to another, so the roots don't change. The tree is now b, d, a, one
    // below the other, with c alone.
    d->setParent(b, false);
    EXPECT_EQ(rt.roots(), (List{b, c}));

    zo::Template t;
    t.root = rt.createPrototype("proto", nullptr);
    rt.createPrototype("protoChild", t.root.get());
    EXPECT_EQ(rt.roots(), rootsByScan()) << "a template's prototype is no scene object";
    // The same template is placed twice, once without a parent and once under c. Only the first
    // becomes a root.
    auto* copy = rt.instantiate(t, {0, 0, 0}, glm::quat(1, 0, 0, 0), nullptr);
    auto* placed = rt.instantiate(t, {0, 0, 0}, glm::quat(1, 0, 0, 0), c);
    EXPECT_EQ(rt.roots(), (List{b, c, copy}));
    EXPECT_EQ(placed->parent(), c);

    rt.destroy(*b);     // with d and a under it
    rt.destroy(*copy);
    rt.frame(kFrame);
    EXPECT_EQ(rt.roots(), List{c});
    // placed survived because its parent c wasn't destroyed. Made a root now, it must show up in
    // the list, and its bare name is then its whole path.
    placed->setParent(nullptr, true);
    EXPECT_EQ(rt.roots(), rootsByScan());
    EXPECT_EQ(rt.findPath(placed->name()), placed);
}

// Only classes with an update() or fixedUpdate() of their own are called;
// one that inherits it is called too, and the order across frames, wakes
// during a dispatch and destroys stays that of every live component.
TEST_F(WorldTest, UpdateListsKeepTheOrderOfEveryComponent) {
    class Stepper : public zo::Component {
    public:
        static void describe(zo::ClassBuilder<Stepper>&) {}
        void fixedUpdate() override { trace("fixed " + object().name()); }
    };
    class Quiet : public zo::Component {
    public:
        static void describe(zo::ClassBuilder<Quiet>&) {}
    };
    class Spawner : public Tracer {  // its update is Tracer's
    public:
        void update() override {
            Tracer::update();
            if (!done) world().createObject("spawned")->addComponent<Tracer>();
            done = true;
        }
        bool done = false;
    };
    // Registered by hand under names of their own, since these classes live inside the test body.
    // The ClassInfo flags checked below say which of the two update calls a class needs.
    zo::Registry::instance().add<Stepper>("WorldTestStepper", &Stepper::describe);
    zo::Registry::instance().add<Quiet>("WorldTestQuiet", &Quiet::describe);
    const zo::ClassInfo* quiet = zo::Registry::instance().find(typeid(Quiet));
    const zo::ClassInfo* stepper = zo::Registry::instance().find(typeid(Stepper));
    const zo::ClassInfo* early = zo::Registry::instance().find(typeid(EarlyTracer));
    ASSERT_TRUE(quiet && stepper && early);
    // Quiet has neither method, so the dispatch can leave it out altogether. A Stepper is called
    // only for the fixed step.
    EXPECT_FALSE(quiet->updates || quiet->fixedUpdates);
    EXPECT_TRUE(stepper->fixedUpdates && !stepper->updates);
    EXPECT_TRUE(early->updates) << "inherited from Tracer";

    auto* s1 = rt.createObject("s1");
    s1->addComponent<Stepper>();
    s1->addComponent<Quiet>();
    auto* t1 = rt.createObject("t1");
    t1->addComponent<Spawner>();
    auto* e1 = rt.createObject("e1");
    e1->addComponent<EarlyTracer>();
    auto* s2 = rt.createObject("s2");
    s2->addComponent<Stepper>();
    // The first frame starts everything and lets t1 spawn its object. Frames of 0.02 s are used
    // throughout, and each expected list has one fixed call for every Stepper in it.
    rt.frame(0.02f);
    events.clear();
    rt.frame(0.02f);
    // The copy t1 made in its first update starts now; e1 runs first by priority.
    EXPECT_EQ(events, (std::vector<std::string>{"start spawned", "fixed s1", "fixed s2", "update e1", "update t1",
                                                "update spawned"}));
    events.clear();
    // s1 goes between s1 and s2 in the order, then a Stepper and an early tracer join. The later
    // list must close the gap, put s3 after s2, and put e2 after e1 but ahead of the older t1,
    // because priority counts before age.
    rt.destroy(*s1);
    rt.frame(0.02f);
    auto* s3 = rt.createObject("s3");
    s3->addComponent<Stepper>();
    rt.createObject("e2")->addComponent<EarlyTracer>();
    events.clear();
    rt.frame(0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"start e2", "fixed s2", "fixed s3", "update e1", "update e2",
                                                "update t1", "update spawned"}));
}

// Other has the same tag but is switched off, so both the search by name and the search by tag
// must pass over it.
TEST_F(WorldTest, FindByNameAndTagSeeOnlyLiveObjects) {
    auto* a = rt.createObject("Playercore");
    a->setTag("Player");
    auto* b = rt.createObject("Other");
    b->setTag("Player");
    b->setActive(false);
    EXPECT_EQ(rt.find("Playercore"), a);
    EXPECT_EQ(rt.find("Other"), nullptr);
    EXPECT_EQ(rt.findWithTag("Player"), std::vector<zo::SceneObject*>{a});
    EXPECT_EQ(rt.findPath("Playercore"), a);
}

class SceneSwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        dir = std::filesystem::temp_directory_path() / ("zo-world-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        write("One", R"({ "objects": [ { "name": "keeper", "persistent": true }, { "name": "a" } ] })");
        write("Two", R"({ "objects": [ { "name": "b" } ] })");
        // Valid JSON that names a class no one registered, so the load fails on its content and
        // not on its syntax.
        write("Broken", R"({ "objects": [ { "name": "c", "components": [ { "type": "NoSuchClass" } ] } ] })");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the scene is
        // complete on disk before a test loads it.
        std::ofstream(dir / "scenes" / (name + ".json")) << text;
    }
    std::filesystem::path dir;
};

TEST_F(SceneSwapTest, PersistentObjectsSurviveALoadAndABadSceneChangesNothing) {
    Runtime rt(RuntimeOptions{.assets = dir});
    // loadSceneNow() returns an error, so an empty result is the good case. It acts at once,
    // unlike load(), which waits for the end of the frame.
    ASSERT_FALSE(rt.loadSceneNow("One"));
    zo::Ref<zo::SceneObject> keeper(rt.find("keeper"));
    zo::Ref<zo::SceneObject> a(rt.find("a"));
    rt.load("Two");
    EXPECT_TRUE(a) << "the scene is replaced at the end of the frame";
    rt.frame(kFrame);
    // keeper is marked persistent in the first scene's file and so outlives the change. a has no
    // such mark and goes.
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(a);
    EXPECT_NE(rt.find("b"), nullptr);
    EXPECT_EQ(rt.activeSceneName(), "Two");

    // Has the log hold on to its latest lines, so that the reason for the failed load can be read
    // below.
    rt.log().setKeep(10);
    rt.load("Broken");
    rt.frame(kFrame);
    EXPECT_NE(rt.find("b"), nullptr) << "a scene that does not load leaves the running one";
    ASSERT_FALSE(rt.log().kept().empty());
    // The last line kept must name the unknown class, so that whoever wrote the scene can find the
    // mistake.
    EXPECT_NE(rt.log().kept().back().text.find("NoSuchClass"), std::string::npos);
    EXPECT_EQ(rt.activeSceneName(), "Two");
}

// The handle turns done in the second frame, together with the change of scene. Until then the old
// scene stays the active one, so code that waits on isDone finds the new scene in place.
TEST_F(SceneSwapTest, AsyncLoadCompletesOverLaterFrames) {
    Runtime rt(RuntimeOptions{.assets = dir});
    ASSERT_FALSE(rt.loadSceneNow("One"));
    auto handle = rt.loadAsync("Two");
    EXPECT_FALSE(handle->isDone);
    rt.frame(kFrame);
    EXPECT_FALSE(handle->isDone);
    EXPECT_EQ(rt.activeSceneName(), "One");
    rt.frame(kFrame);
    EXPECT_TRUE(handle->isDone);
    EXPECT_EQ(rt.activeSceneName(), "Two");
}

}  // namespace
