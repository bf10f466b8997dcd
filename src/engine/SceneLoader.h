// SceneLoader.h - scene and template files (JSON) into objects.
//
// A file is checked whole before anything is built: malformed JSON, an
// unknown class, field or entry point, a value of the wrong type, a reference
// to an object that is not there, a template that does not load, or a file
// beyond the limits below stops the load with one line:
// "<file>: <json path>: expected <what>".
//
//   { "objects": [
//       { "name": "Playercore", "tag": "Player", "active": true,
//         "transform": { "position": [0, 0.5, 8], "rotation": [0, 0, 0], "scale": [1, 1, 1] },
//         "components": [ { "type": "Zo_HP", "fields": { "timeOut": 1.0, "start": "GameControl" } } ],
//         "children": [ ] } ] }
//
// References are paths of object names from a top-level object of the same
// file ("Playercore/Body"). A component reference names the object that
// carries the component. Template fields name a file of assets/templates/, or
// use a live object of the file as the template: { "object": "Path" }. UI
// events are arrays of { "target": path, "component": class, "call": entry,
// "object": path, "arg": value }; "object" names the scene object given to
// an entry point that takes one (Zo_DestoryObj.DestoryWithName). Rotations are Euler angles in degrees, turned about z, then x, then y.
#pragma once

#include "engine/ScenePlans.h"
#include "platform/SceneObject.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zo {
struct FieldValue;
}

namespace zo::engine {

class Runtime;
struct FileDesc;

struct LoadResult {
    std::vector<SceneObject*> roots;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

class SceneLoader {
public:
    // What a file may ask of the loader. The game's own files stay far below
    // (Main.json: 0.5 MB, 19 levels; templates nest 2 deep).
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    static constexpr std::size_t kMaxDepth = 64;          // JSON nesting, children included
    static constexpr std::size_t kMaxKeyLength = 64;      // no field or key name is longer
    static constexpr std::size_t kMaxTemplateChain = 16;  // a template using a template ...

    SceneLoader(Runtime& runtime, std::filesystem::path assets);
    ~SceneLoader();

    const std::filesystem::path& assets() const { return assets_; }
    void setAssets(std::filesystem::path a);

    // Checks a scene name: letters, digits, '_' and '-' only. Returns the
    // reason when it is refused.
    static std::string checkName(const std::string& name);

    // Only checks the scene file; the error line or "".
    std::string checkScene(const std::string& name);
    // Checks the scene file and builds it into the runtime (not woken).
    LoadResult buildScene(const std::string& name);
    // The same for a file path or for text (tests, fuzzing).
    LoadResult buildFile(const std::filesystem::path& file);
    LoadResult buildText(const std::string& text, const std::string& displayName);
    // Only checks; the error line or "".
    std::string checkText(const std::string& text, const std::string& displayName);

    // The prototype of a template file, built once; nullptr and an error line
    // when it does not load.
    SceneObject* templatePrototype(const std::string& name, std::string* error);

    // The checked plans of the scene and template files, baked beside them
    // (ScenePlans.h): a file whose JSON is the one its plan was made from is
    // built from the plan, without parsing or checking it again.
    static constexpr const char* kPlansFile = "scene-plans.bin";
    // The plans the program was built with (beside it or installed), read
    // when the assets folder has none of its own. They are of the game's own
    // assets: for any other folder's files they simply do not match, and the
    // JSON is read without a note.
    void setProgramPlans(std::filesystem::path file);
    // Checks every scene and template file of the assets and writes their
    // plans to `file`; false and the error line when one does not load.
    bool writePlans(const std::filesystem::path& file, std::string* error);
    // The plan of a JSON text as describePlan() writes it, or "" and the
    // error line; the plans file is not asked.
    std::string describeJson(const std::string& text, const std::string& displayName, bool isTemplate, std::string* error);
    // Files built from their plans so far.
    std::size_t plansUsed() const { return plansUsed_; }
    // Why the plans file or a plan in it was not used, each once; then empty.
    std::vector<std::string> takePlanNotes() { return std::exchange(planNotes_, {}); }

private:
    std::shared_ptr<FileDesc> parse(const std::string& text, const std::string& displayName, bool isTemplate,
                                    std::string* error);
    std::shared_ptr<FileDesc> templateDesc(const std::string& name, std::string* error);
    // The checked scene file, from the cache while the file is unchanged.
    std::shared_ptr<FileDesc> sceneDesc(const std::string& name, std::string* error);
    // The file's plan when the plans file has one made from exactly this
    // text, its templates loaded; else nullptr (and an error line when a
    // template it uses does not load).
    std::shared_ptr<FileDesc> planned(const std::string& key, const std::string& text, const std::string& display,
                                      bool isTemplate, std::string* error);
    void loadPlans();
    LoadResult build(const FileDesc& file, bool prototype);
    FieldValue realise(const PlannedValue& v, const std::vector<SceneObject*>& made);

    Runtime& runtime_;
    std::filesystem::path assets_;
    std::map<std::string, std::shared_ptr<FileDesc>> templates_;
    std::map<std::string, SceneObject*> prototypes_;
    struct CachedScene {
        std::filesystem::file_time_type mtime;
        std::uintmax_t size = 0;
        std::shared_ptr<FileDesc> desc;
    };
    // Play again reloads the same scene; checking it once is enough.
    std::map<std::string, CachedScene> scenes_;
    std::vector<std::string> loading_;  // template names being checked (cycle guard)
    bool plansLoaded_ = false;
    std::filesystem::path programPlans_;
    std::filesystem::path plansFile_;  // the one read
    bool plansOwn_ = true;             // plansFile_ lies in the assets folder
    std::map<std::string, BakedPlan> plans_;  // by path under the assets, until used
    std::size_t plansUsed_ = 0;
    std::vector<std::string> planNotes_;
};

}  // namespace zo::engine
