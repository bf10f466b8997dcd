// The baked plans of the scene and template files: the same as checking the
// JSON, used only for the very JSON they were made from, and a damaged,
// foreign or stale file refused with its reason while the JSON still loads.
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/ScenePlans.h"
#include "platform/Registry.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using zo::engine::BakedPlan;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;
using zo::engine::SceneLoader;

namespace {

// Reads in binary, so the bytes match what the loader sizes and hashes. A file that can't be
// opened gives an empty string, which is why SetUp checks that the bake isn't empty.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and a load or bake on the next line sees the whole file.
void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Hexadecimal floats lose no digits, so a difference in the last bit shows up when two dumps are
// compared; std::to_string would round 0.1f and its neighbour to the same 0.100000. Widening to
// double is exact.
std::string hex(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%a", static_cast<double>(f));
    return b;
}

// The scene as built: every object with its transform and every field the
// registry can read, references as the name of what they point at.
void dump(const zo::SceneObject& o, std::string& out, int depth) {
    const glm::vec3 p = o.position();
    // Two spaces of indent per level put the hierarchy into the text: an object under another
    // parent changes the dump even if its values stay the same.
    out += std::string(depth * 2, ' ') + o.name() + " " + o.tag() + (o.activeSelf() ? " on " : " off ") + hex(p.x) + " " +
           hex(p.y) + " " + hex(p.z) + "\n";
    for (const auto& c : o.components()) {
        // A component whose class the registry doesn't know is written as "?" with no fields, so
        // it still counts in the comparison.
        const zo::ClassInfo* info = zo::Registry::instance().of(*c);
        out += std::string(depth * 2 + 2, ' ') + (info ? info->name : "?") + (c->enabled() ? "" : " disabled") + ":";
        if (info)
            for (const zo::FieldInfo& f : info->fields) {
                // Fields not marked persistent stay out of the dump, so a difference in one of
                // them fails no test.
                if (!f.persistent) continue;
                const zo::FieldValue v = f.get(*c);
                out += " " + f.name + "=";
                // A value type without a branch below adds nothing after the "=". A new type in
                // the variant needs its own branch here, or its differences pass unnoticed.
                std::visit(
                    [&](const auto& x) {
                        using T = std::decay_t<decltype(x)>;
                        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int>) out += std::to_string(x);
                        else if constexpr (std::is_same_v<T, float>) out += hex(x);
                        else if constexpr (std::is_same_v<T, std::string>) out += x;
                        else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                                           std::is_same_v<T, glm::vec4>)
                            for (int i = 0; i < T::length(); ++i) out += hex(x[i]) + ",";
                        else if constexpr (std::is_same_v<T, zo::Ref<zo::Object>>) {
                            // Names are written instead of addresses, which differ between runs. A
                            // null reference makes both casts null and ends as "null"; a component
                            // is shown by its object's name, so two components of one object look
                            // alike here.
                            const zo::Object* r = x.get();
                            const auto* so = dynamic_cast<const zo::SceneObject*>(r);
                            const auto* co = dynamic_cast<const zo::Component*>(r);
                            out += so ? "@" + so->name() : co ? "@" + co->object().name() : r ? "@?" : "null";
                        } else if constexpr (std::is_same_v<T, zo::EasingCurve>)
                            for (const auto& k : x.keys) out += hex(k.time) + ":" + hex(k.value) + ",";
                        else if constexpr (std::is_same_v<T, zo::UiEvent>)
                            for (const auto& b : x.bindings)
                                out += b.entry->name + "->" + (b.target ? b.target->object().name() : "null") + ",";
                        else if constexpr (std::is_same_v<T, zo::FieldList>)
                            out += std::to_string(x.size()) + " items";
                    },
                    v.v);
            }
        out += "\n";
    }
    // Children follow their parent in sibling order, so a changed order is a difference too.
    for (const zo::SceneObject* ch : o.children()) dump(*ch, out, depth + 1);
}

std::string dumpScene(const Runtime& rt) {
    std::string out;
    for (const zo::SceneObject* r : rt.roots()) dump(*r, out, 0);
    return out;
}

// What a game gives, played on a thread of its own: the game keeps its
// one-per-game state per thread, so two games on one thread differ.
std::string onItsOwnThread(const std::function<std::string()>& game) {
    // The thread is joined before the return, which is what makes it fine for the game to capture
    // the caller's locals by reference. An exception leaving the game would end the whole test
    // program, as nothing catches it on that thread.
    std::string out;
    std::thread([&] { out = game(); }).join();
    return out;
}

// The main scene of these assets as built, with what the loader said.
struct Loaded {
    std::string error;  // of the load
    std::string scene;
    // Counted by the loader; zero means that everything came from JSON.
    std::size_t plansUsed = 0;
    std::vector<std::string> errors;  // the log's
    // Searches the text of the dump, where the tag follows the name: "EditedIn Untagged" finds an
    // object of that name with that tag.
    bool has(const std::string& path) const { return scene.find(path) != std::string::npos; }
};

// Builds and destroys the runtime inside the thread and hands the results out through l. With
// programPlans left empty, the only plans in play are those in the assets folder itself.
Loaded loadMain(const fs::path& assets, const fs::path& programPlans = {}) {
    Loaded l;
    onItsOwnThread([&] {
        Runtime rt(RuntimeOptions{.assets = assets, .programPlans = programPlans});
        // Set before the load, because the errors collected below are read from the kept lines.
        rt.log().setKeep(100);
        // A failed load doesn't stop here: the error is stored and the rest is still gathered, so
        // callers check error before they trust the scene.
        if (auto err = rt.loadSceneNow("Main")) l.error = *err;
        l.scene = dumpScene(rt);
        l.plansUsed = rt.loader().plansUsed();
        for (const auto& line : rt.log().kept())
            if (line.channel == zo::LogChannel::Error) l.errors.push_back(line.text);
        // The helper wants a string back; the real results are already in l.
        return std::string();
    });
    return l;
}

// A copy of the game's assets and the plans baked from it.
class PlansTest : public ::testing::Test {
protected:
    // The bake goes next to the assets copy, not into it, so the copy loads from JSON until a test
    // puts a plans file there. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        dir = test_support::freshTestDir("zo-plans-");
        assets = dir / "assets";
        fs::copy(ZO_ASSETS, assets, fs::copy_options::recursive);
        Runtime baker(RuntimeOptions{.assets = assets});
        std::string error;
        ASSERT_TRUE(baker.loader().writePlans(dir / "plans.bin", &error)) << error;
        baked = slurp(dir / "plans.bin");
        ASSERT_FALSE(baked.empty());
    }
    // gtest runs this after a failed assertion in the body as well, so failed tests leave no
    // copies behind.
    void TearDown() override { fs::remove_all(dir); }

    // The main scene of the copy with these bytes as its plans file.
    Loaded loadWith(const std::string& plans) {
        // Overwrites any plans file already in the copy; the bytes may be damaged or foreign on
        // purpose.
        spit(assets / SceneLoader::kPlansFile, plans);
        return loadMain(assets);
    }

    // Plans baked from another game's files (one scene of its own) into file.
    void bakeOtherGame(const fs::path& file) {
        // The other game's scene has the same relative path, scenes/Main.json, as the real one.
        // The name therefore matches, and the plan can be told apart by the source it was made
        // from alone.
        const fs::path other = dir / "other";
        fs::create_directories(other / "scenes");
        fs::create_directories(other / "templates");
        spit(other / "scenes/Main.json", R"({ "objects": [ { "name": "Other" } ] })");
        Runtime baker(RuntimeOptions{.assets = other});
        std::string error;
        // ASSERT leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        ASSERT_TRUE(baker.loader().writePlans(file, &error)) << error;
    }

    fs::path dir, assets;
    std::string baked;
};

TEST_F(PlansTest, EveryFileReadsBackAsTheCheckOfItsJsonPlansIt) {
    std::vector<BakedPlan> plans;
    std::string why;
    ASSERT_TRUE(zo::engine::decodePlans(baked, &plans, &why)) << why;
    std::size_t scenes = 0, templates = 0;
    // The comparison adds 1 for a .json file and 0 for anything else, so stray files in the folder
    // don't upset the count.
    for (const auto& e : fs::directory_iterator(assets / "scenes")) scenes += e.path().extension() == ".json";
    for (const auto& e : fs::directory_iterator(assets / "templates")) templates += e.path().extension() == ".json";
    // Without this check a file missing from the bake would go unnoticed, since the loop below
    // walks the plans and not the folders.
    ASSERT_EQ(plans.size(), scenes + templates);
    Runtime rt(RuntimeOptions{.assets = assets});
    for (const BakedPlan& p : plans) {
        SCOPED_TRACE(p.file);
        const std::string text = slurp(assets / p.file);
        EXPECT_EQ(p.sourceSize, text.size());
        EXPECT_EQ(p.sourceHash, zo::engine::planSourceHash(text));
        std::string error;
        // rfind with position 0 can match at the start alone, so this is a prefix test: true for
        // "templates/Spike.json", false for "scenes/Main.json".
        const std::string fromJson = rt.loader().describeJson(text, p.file, p.file.rfind("templates/", 0) == 0, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(zo::engine::describePlan(p.plan), fromJson);
    }
    // The plans file the page packs is the same bytes again when baked from the same files.
    Runtime again(RuntimeOptions{.assets = assets});
    // Baking twice must give equal bytes, so nothing that varies between runs, such as folder
    // order or addresses, may reach the file.
    std::string error;
    ASSERT_TRUE(again.loader().writePlans(dir / "again.bin", &error)) << error;
    EXPECT_EQ(slurp(dir / "again.bin"), baked);
}

TEST_F(PlansTest, TheGameBuiltFromPlansIsTheGameBuiltFromJson) {
    spit(assets / SceneLoader::kPlansFile, baked);
    // Each scene as built, then the main scene again after four seconds of play.
    auto play = [](const fs::path& from, std::size_t* used, std::vector<std::string>* errors) {
        // Both runs share the seed and the fixed frame time, so the source of the scenes is the
        // one thing that differs between them.
        return onItsOwnThread([&] {
            Runtime rt(RuntimeOptions{.seed = 7, .assets = from});
            rt.log().setKeep(100);
            std::string out;
            // Main comes twice with Gate between, so a plan is also built from again after another
            // scene has replaced it.
            for (const char* scene : {"Main", "Gate", "Main"}) {
                // The error becomes the result. Two runs failing alike would then compare equal,
                // which is why the test also looks for "--- played".
                if (auto err = rt.loadSceneNow(scene)) return std::string(*err);
                out += std::string("--- ") + scene + "\n" + dumpScene(rt);
            }
            // 240 frames of 1/60 second are the four seconds; play spreads a small difference in
            // the built scene into the second dump.
            for (int i = 0; i < 240; ++i) rt.frame(1.0f / 60);
            out += "--- played\n" + dumpScene(rt);
            *used = rt.loader().plansUsed();
            for (const auto& l : rt.log().kept())
                if (l.channel == zo::LogChannel::Error) errors->push_back(l.text);
            return out;
        });
    };
    std::size_t usedJson = 0, usedPlans = 0;
    std::vector<std::string> errorsJson, errorsPlans;
    // This run reads the source assets, which have no plans file; usedJson being 0 below confirms
    // it.
    const std::string fromJson = play(ZO_ASSETS, &usedJson, &errorsJson);
    const std::string fromPlans = play(assets, &usedPlans, &errorsPlans);
    EXPECT_EQ(fromPlans, fromJson);
    EXPECT_NE(fromJson.find("--- played"), std::string::npos) << fromJson.substr(0, 300);
    EXPECT_GE(usedPlans, 3u) << "the scenes and at least one template come from the plans";
    EXPECT_EQ(usedJson, 0u);
    // The logs are compared with each other instead of with an empty list, so an error the game
    // itself logs in both runs is no failure.
    EXPECT_EQ(errorsPlans, errorsJson);
}

TEST_F(PlansTest, AnEditedJsonFileIsReadItselfWithOneNote) {
    // The scene's JSON changed after the bake: its plan is passed over.
    std::string text = slurp(assets / "scenes/Main.json");
    // The first bracket after the key opens the array. If the key is missing, the inner find gives
    // npos, the outer one then does too, and the single check below covers both.
    const auto at = text.find('[', text.find("\"objects\""));
    ASSERT_NE(at, std::string::npos);
    // The new object goes first with a comma after it, which is valid JSON as long as the array
    // already holds an object.
    text.insert(at + 1, R"({ "name": "EditedIn" },)");
    spit(assets / "scenes/Main.json", text);
    const Loaded l = loadWith(baked);
    ASSERT_EQ(l.error, "");
    EXPECT_TRUE(l.has("EditedIn Untagged")) << l.scene.substr(0, 300);
    // Exactly one line: the templates are unchanged and must not add notes of their own.
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_NE(l.errors[0].find("scenes/Main.json was made from another version of the file"), std::string::npos) << l.errors[0];
    // The templates still come from their plans.
    EXPECT_GE(l.plansUsed, 1u);
}

// A case's name as a test name: letters and digits, the rest '_'.
auto caseName = [](const auto& c) {
    // gtest test names take no spaces or punctuation, so "cut short" becomes "cut_short". Names
    // within one table must still differ after this. The cast matters because isalnum is undefined
    // for negative char values.
    std::string n = c.param.name;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
};

// One way to spoil the baked bytes. The reason is a part of the expected message, looked for both
// in what decodePlans says and in the game's log.
struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* reason;
};

// Equal lengths keep every later offset and stored length valid, so the decoder gets as far as the
// changed name instead of stopping at a shifted byte. Finding nothing fails the test: if the
// assets drop the name, the case would otherwise run on undamaged bytes.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::size_t n = 0;
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1), ++n) s.replace(at, from.size(), to);
    ASSERT_GT(n, 0u) << from;
}

// Offsets of the fixed header: the magic (7), the format (1), the stamp (8), the count of files (4).
const Damage kDamages[] = {
    {"empty", [](std::string& b) { b.clear(); }, "not a file of scene plans"},
    {"another magic", [](std::string& b) { b[0] = 'X'; }, "not a file of scene plans"},
    {"a later format", [](std::string& b) { b[7] = 2; }, "format 2, this game reads format 1"},
    {"another stamp", [](std::string& b) { b[9] ^= 0x40; }, "made for another build of the game"},
    {"a huge count of files", [](std::string& b) { std::memset(&b[16], 0xff, 4); }, "more than the file holds"},
    {"one byte more", [](std::string& b) { b += '\0'; }, "bytes after the last plan"},
    {"cut short", [](std::string& b) { b.resize(b.size() / 2); }, "cut short"},
    {"an unknown class", [](std::string& b) { replaceAll(b, "Zo_StageMove", "Zo_StageMovf"); }, "unknown component class \"Zo_StageMovf\""},
    {"an unknown field", [](std::string& b) { replaceAll(b, "emissionColor", "emissionColoq"); }, "unknown field \"emissionColoq\""},
    {"an unknown entry point", [](std::string& b) { replaceAll(b, "setSkinNumber", "setSkinNumbeq"); }, "expected an entry point of"},
    {"a template name that is no name", [](std::string& b) { replaceAll(b, "Obstacle", "Obst/cle"); }, "without path separators"},
};

class DamagedPlansTest : public PlansTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedPlansTest, IsRefusedWithItsReasonAndTheJsonLoads) {
    // By the header's offsets, b[7] is the format, b[9] lies in the stamp (bytes 8 to 15) and
    // b[16] starts the count (bytes 16 to 19); a new header layout has to move these in the table.
    std::string bytes = baked;
    GetParam().apply(bytes);
    std::vector<BakedPlan> plans;
    std::string why;
    EXPECT_FALSE(zo::engine::decodePlans(bytes, &plans, &why));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    // A refusal hands out no plans at all, not even those read before the damage.
    EXPECT_TRUE(plans.empty());

    // The same bytes again, now through the game: the loader has to log the refusal and go on with
    // the JSON.
    const Loaded l = loadWith(bytes);
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.plansUsed, 0u);
    // One line for the whole file, not one per scene or template that can't use it.
    ASSERT_EQ(l.errors.size(), 1u);
    const std::string& line = l.errors[0];
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(SceneLoader::kPlansFile), std::string::npos) << line;
    EXPECT_NE(line.find(GetParam().reason), std::string::npos) << line;
    EXPECT_NE(line.find("the scene files are read instead"), std::string::npos) << line;
    // The source assets serve as the reference, since the copy now holds the damaged file.
    EXPECT_EQ(l.scene, loadMain(ZO_ASSETS).scene);
}

INSTANTIATE_TEST_SUITE_P(Plans, DamagedPlansTest, ::testing::ValuesIn(kDamages),
                         caseName);

TEST_F(PlansTest, EveryCutOfTheFileIsRefused) {
    // Cut anywhere, the file never reads as plans (nor reads past its end).
    std::vector<BakedPlan> plans;
    // The step is 1 up to length 64, which covers the 20-byte header cut at each byte, then 2 from
    // 64, 3 from about 128 and so on. Larger files thus cost few extra decodes. The full length is
    // left out, as it is the one that decodes.
    for (std::size_t n = 0; n < baked.size(); n += 1 + n / 64) {
        std::string why;
        ASSERT_FALSE(zo::engine::decodePlans(std::string_view(baked).substr(0, n), &plans, &why)) << n;
        // why is new in each round, so a reason left over from the previous cut can't pass for
        // this one.
        ASSERT_FALSE(why.empty()) << n;
    }
}

// Plans a checked file could not give: each refused with where and why.
struct BadPlan {
    // Unlike Damage, this changes the decoded plan, which is then encoded again. The file is well
    // formed down to its lengths, and it is the check of the contents that has to refuse it.
    const char* name;
    std::function<void(zo::engine::FilePlan&)> apply;
    const char* reason;
};

// Searches in file order and returns a pointer into p, so writing through it changes the plan; it
// holds until the vectors around it change. Null if no value has the kind: the cases using it need
// the main scene to hold an Object, a Float and a Template value.
zo::engine::PlannedValue* firstValue(zo::engine::FilePlan& p, zo::FieldKind kind) {
    // A std::function, because the lambda calls itself by name, which one declared with auto
    // couldn't do.
    std::function<zo::engine::PlannedValue*(zo::engine::PlannedValue&)> in = [&](zo::engine::PlannedValue& v) -> zo::engine::PlannedValue* {
        // The value itself is tested before its items, so a list that has the wanted kind is
        // returned whole.
        if (v.kind == kind) return &v;
        for (auto& e : v.list)
            if (auto* f = in(e)) return f;
        return nullptr;
    };
    for (auto& o : p.objects)
        for (auto& c : o.components)
            for (auto& [fi, v] : c.fields)
                if (auto* f = in(v)) return f;
    return nullptr;
}

const BadPlan kBadPlans[] = {
    {"a parent after its child", [](zo::engine::FilePlan& p) { p.objects[1].parent = 5; }, "parent: expected an object of the file"},
    {"an empty name", [](zo::engine::FilePlan& p) { p.objects[0].name.clear(); }, "expected a non-empty name"},
    {"a reference past the objects",
     [](zo::engine::FilePlan& p) { firstValue(p, zo::FieldKind::Object)->object = static_cast<std::ptrdiff_t>(p.objects.size()); },
     "expected an object of the file or none"},
    {"a value of another kind",
     [](zo::engine::FilePlan& p) {
         // Kind and content change together, so the value agrees with itself and clashes just with
         // the field, which takes a float.
         auto* v = firstValue(p, zo::FieldKind::Float);
         v->kind = zo::FieldKind::Int;
         v->plain = {3};
     },
     "expected a number, got kind 1"},
    {"a rotation that is not a number",
     [](zo::engine::FilePlan& p) { p.objects[0].rotation = glm::quat(std::nanf(""), 0, 0, 0); }, "rotation: expected a finite number"},
    {"a template it does not name",
     [](zo::engine::FilePlan& p) {
         // The value names a template and points at no object, while the file's list of templates
         // is emptied, so the name can't be found there.
         auto* v = firstValue(p, zo::FieldKind::Template);
         v->templateName = "Spike";
         v->object = -1;
         p.templateNames.clear();
     },
     "is not among the file's templates"},
    {"an event on an object without the class",
     [](zo::engine::FilePlan& p) {
         // The test on v keeps the first value with bindings, as the nested loops run on to the
         // end.
         zo::engine::PlannedValue* v = nullptr;
         for (auto& o : p.objects)
             for (auto& c : o.components)
                 for (auto& [fi, f] : c.fields)
                     if (!v && !f.bindings.empty()) v = &f;
         ASSERT_NE(v, nullptr);
         // Without a break the last object that has no components is taken; any such object
         // serves, since it can't have the class the event calls.
         for (std::size_t i = 0; i < p.objects.size(); ++i)
             if (p.objects[i].components.empty()) v->bindings[0].target = i;
     },
     "on the object the event calls"},
};

class BadPlanTest : public PlansTest, public ::testing::WithParamInterface<BadPlan> {};

TEST_P(BadPlanTest, IsRefusedWithWhereAndWhy) {
    std::vector<BakedPlan> plans;
    std::string why;
    ASSERT_TRUE(zo::engine::decodePlans(baked, &plans, &why)) << why;
    // Points into plans, so it is good just until plans is decoded into again below; the change
    // and the encoding come before that.
    BakedPlan* main = nullptr;
    for (auto& p : plans)
        if (p.file == "scenes/Main.json") main = &p;
    ASSERT_NE(main, nullptr);
    GetParam().apply(main->plan);
    const std::string bytes = zo::engine::encodePlans(plans);
    EXPECT_FALSE(zo::engine::decodePlans(bytes, &plans, &why));
    // The message has to start from the file's path, since one plans file covers many scenes and
    // templates.
    EXPECT_NE(why.find("scenes/Main.json: "), std::string::npos) << why;
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Plans, BadPlanTest, ::testing::ValuesIn(kBadPlans),
                         caseName);

TEST_F(PlansTest, PlansOfOtherFilesAreNotUsed) {
    // Plans baked from another game's files: none of them fits these.
    ASSERT_NO_FATAL_FAILURE(bakeOtherGame(dir / "other.bin"));
    const Loaded l = loadWith(slurp(dir / "other.bin"));
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.plansUsed, 0u);
    EXPECT_EQ(l.scene, loadMain(ZO_ASSETS).scene);
    // The other game has a single scene and no templates, so there is one plan to pass over and
    // one line about it.
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_NE(l.errors[0].find("made from another version"), std::string::npos) << l.errors[0];
}

// The plans built with the program, beside it: read when the assets folder
// has none of its own, used for what is byte for byte their JSON, and
// silent about any other folder's files.
struct ProgramPlans {
    const char* name;
    bool editMain;      // Main.json changed after the bake
    bool damaged;       // the program's plans file is not one
    bool ownPlans;      // the assets folder has plans of its own (of other files)
    // Zero is strict: the test then demands that no plan was used. The edited scene expects 1, as
    // its templates still match their plans.
    std::size_t used;   // at least this many files from plans
    const char* error;  // the one error line's text, or none
};

const ProgramPlans kProgramPlans[] = {
    {"the game's own files", false, false, false, 3, nullptr},
    {"an edited scene file", true, false, false, 1, nullptr},
    {"a damaged plans file", false, true, false, 0, "not a file of scene plans"},
    {"the folder's own plans first", false, false, true, 0, "made from another version"},
};

class ProgramPlansTest : public PlansTest, public ::testing::WithParamInterface<ProgramPlans> {};

TEST_P(ProgramPlansTest, AreUsedForTheirOwnFilesOnly) {
    const ProgramPlans& c = GetParam();
    const fs::path program = dir / "program.bin";
    // Replaces the first byte of the magic and keeps the length.
    spit(program, c.damaged ? "X" + baked.substr(1) : baked);
    if (c.editMain) {
        std::string text = slurp(assets / "scenes/Main.json");
        text.insert(text.find('[', text.find("\"objects\"")) + 1, R"({ "name": "EditedIn" },)");
        spit(assets / "scenes/Main.json", text);
    }
    if (c.ownPlans) {
        // The program's plans stay intact and would fit these assets, yet this case expects none
        // used: a plans file in the folder takes their place even when nothing in it fits.
        ASSERT_NO_FATAL_FAILURE(bakeOtherGame(assets / SceneLoader::kPlansFile));
    }
    const Loaded l = loadMain(assets, program);
    ASSERT_EQ(l.error, "");
    EXPECT_GE(l.plansUsed, c.used);
    if (c.used == 0) {
        EXPECT_EQ(l.plansUsed, 0u);
    }
    if (c.editMain) {
        EXPECT_TRUE(l.has("EditedIn Untagged")) << l.scene.substr(0, 300);
    } else {
        EXPECT_EQ(l.scene, loadMain(ZO_ASSETS).scene);
    }
    if (!c.error) {
        // An edited scene is passed over silently here, while the folder's own plans log a note
        // for the same edit. Comparing with an empty list prints the unexpected lines on failure.
        EXPECT_EQ(l.errors, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_NE(l.errors[0].find(c.error), std::string::npos) << l.errors[0];
    // The message must name the file that was really read: the folder's own if there is one,
    // otherwise the program's.
    const fs::path named = c.ownPlans ? assets / SceneLoader::kPlansFile : program;
    EXPECT_NE(l.errors[0].find(named.string()), std::string::npos) << l.errors[0];
}

INSTANTIATE_TEST_SUITE_P(Plans, ProgramPlansTest, ::testing::ValuesIn(kProgramPlans), caseName);

TEST_F(PlansTest, ABakeOfFilesThatDoNotLoadFailsWithTheirError) {
    // The JSON itself is valid, but its class isn't registered, so the bake has to fail in
    // checking the contents and not in parsing.
    spit(assets / "templates/Spike.json", R"({ "objects": [ { "name": "Spike", "components": [ { "type": "NoSuchClass" } ] } ] })");
    Runtime baker(RuntimeOptions{.assets = assets});
    std::string error;
    EXPECT_FALSE(baker.loader().writePlans(dir / "broken.bin", &error));
    EXPECT_NE(error.find("Spike.json"), std::string::npos) << error;
    EXPECT_NE(error.find("NoSuchClass"), std::string::npos) << error;
    // A failed bake leaves no file behind, so a later step can't pick up a partial one.
    EXPECT_FALSE(fs::exists(dir / "broken.bin"));
}

}  // namespace
