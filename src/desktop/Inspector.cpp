// Inspector.cpp - objects, fields, log and figures in a Dear ImGui window.
#include "desktop/Inspector.h"

#include "engine/Runtime.h"
#include "platform/Registry.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <glm/gtc/quaternion.hpp>
#include <string>

namespace zo::desktop {

namespace {

// Text for a reference that may point at nothing: an expired one reads "(destroyed)", an unset one
// "(none)". A component is shown by its object's path and its type, since it has no path of its
// own.
std::string describeRef(const Ref<Object>& r) {
    Object* o = r.get();
    if (!o) return r.expired() ? "(destroyed)" : "(none)";
    if (auto* so = dynamic_cast<SceneObject*>(o)) return so->path();
    if (auto* c = dynamic_cast<Component*>(o)) return c->object().path() + " (" + c->typeName() + ")";
    return "(object)";
}

// One value: an editor where the kind has one, a line of text otherwise.
// Returns true and the new value when it was edited.
bool editValue(const char* label, FieldKind kind, FieldValue& v) {
    // The kind must match what the variant holds, or std::get throws. Widgets edit v in place and
    // return true only in a frame where the user changed it.
    switch (kind) {
        case FieldKind::Bool: return ImGui::Checkbox(label, &std::get<bool>(v.v));
        case FieldKind::Int: return ImGui::DragInt(label, &std::get<int>(v.v));
        case FieldKind::Float: return ImGui::DragFloat(label, &std::get<float>(v.v), 0.02f);
        case FieldKind::String: return ImGui::InputText(label, &std::get<std::string>(v.v));
        // ImGui takes a pointer to the first float and writes the ones after it, which works
        // because glm keeps a vector's components side by side. The same holds for Vec3 and Color.
        case FieldKind::Vec2: return ImGui::DragFloat2(label, &std::get<glm::vec2>(v.v).x, 0.02f);
        case FieldKind::Vec3: return ImGui::DragFloat3(label, &std::get<glm::vec3>(v.v).x, 0.02f);
        case FieldKind::Color: return ImGui::ColorEdit4(label, &std::get<glm::vec4>(v.v).x, ImGuiColorEditFlags_AlphaBar);
        case FieldKind::Object:
        case FieldKind::Component:
        case FieldKind::Template: ImGui::Text("%s: %s", label, describeRef(std::get<Ref<Object>>(v.v)).c_str()); return false;
        case FieldKind::Curve: ImGui::Text("%s: curve of %zu keys", label, std::get<EasingCurve>(v.v).keys.size()); return false;
        case FieldKind::Event: {
            const UiEvent& ev = std::get<UiEvent>(v.v);
            if (ev.empty()) ImGui::Text("%s: (no calls)", label);
            for (const auto& b : ev.bindings)
                ImGui::Text("%s: %s.%s", label, describeRef(Ref<Object>(b.target.get())).c_str(), b.entry ? b.entry->name.c_str() : "?");
            return false;
        }
        case FieldKind::List: return false;  // lists are opened by the caller
    }
    return false;
}

// Works on a copy: get, edit, then set only if something changed, so a field nobody touches never
// has its setter run.
void fieldRow(Component& c, const FieldInfo& f) {
    FieldValue v = f.get(c);
    if (f.type.kind != FieldKind::List) {
        if (editValue(f.name.c_str(), f.type.kind, v)) f.set(c, v);
        return;
    }
    auto& list = std::get<FieldList>(v.v);
    // The name alone is the node's id and the count is just display text, so the node stays open
    // when the list changes size.
    if (!ImGui::TreeNode(f.name.c_str(), "%s [%zu]", f.name.c_str(), list.size())) return;
    bool changed = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // The |= evaluates its right side every time, so the elements after an edited one are
        // still drawn in that frame.
        changed |= editValue(std::to_string(i).c_str(), f.type.element, list[i]);
        ImGui::PopID();
    }
    // list refers into v, so setting v writes the whole list back, once, however many elements
    // changed.
    if (changed) f.set(c, v);
    ImGui::TreePop();
}

void transformRows(SceneObject& o) {
    glm::vec3 p = o.localPosition();
    if (ImGui::DragFloat3("position", &p.x, 0.05f)) o.setLocalPosition(p);
    // The angles are worked out anew from the quaternion each frame, so the numbers shown may jump
    // to another set meaning the same rotation. Writing back only on an edit keeps the round
    // trip's rounding out of objects nobody touches.
    glm::vec3 e = glm::degrees(glm::eulerAngles(o.localRotation()));
    if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) o.setLocalRotation(glm::quat(glm::radians(e)));
    glm::vec3 s = o.localScale();
    if (ImGui::DragFloat3("scale", &s.x, 0.02f)) o.setLocalScale(s);
}

// Draws one object and, while its node is open, its components and then its children by calling
// itself. Every push must meet its pop on both the open and the closed path, or ImGui's stacks go
// out of step.
void objectNode(SceneObject& o) {
    const bool live = o.activeInHierarchy();
    // The address serves as the id because every node uses the label "node" and object names may
    // repeat.
    ImGui::PushID(&o);
    if (!live) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const bool openNode = ImGui::TreeNodeEx("node", ImGuiTreeNodeFlags_OpenOnArrow, "%s", o.name().c_str());
    // Popped before the contents, so only the name of an inactive object is greyed, not its
    // fields.
    if (!live) ImGui::PopStyleColor();
    if (openNode) {
        bool active = o.activeSelf();
        if (ImGui::Checkbox("active", &active)) o.setActive(active);
        ImGui::SameLine();
        ImGui::TextDisabled("tag %s", o.tag().c_str());
        transformRows(o);
        for (const auto& owned : o.components()) {
            Component& c = *owned;
            ImGui::PushID(&c);
            bool enabled = c.enabled();
            // The "##" hides the label but still gives the checkbox an id.
            if (ImGui::Checkbox("##enabled", &enabled)) c.setEnabled(enabled);
            ImGui::SameLine();
            if (ImGui::TreeNode("component", "%s", c.typeName().c_str())) {
                // A component whose class the registry doesn't know opens to an empty node.
                if (const ClassInfo* info = Registry::instance().of(c))
                    for (const FieldInfo& f : info->fields) {
                        ImGui::PushID(&f);
                        fieldRow(c, f);
                        ImGui::PopID();
                    }
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        // Called before TreePop so that children are indented under their parent.
        for (SceneObject* child : o.children()) objectNode(*child);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

}  // namespace

// Runs once per frame between ImGui's new frame and its render. Edits go to the live objects at
// once, through their setters, although the runtime comes in as const.
void Inspector::draw(const engine::Runtime& rt, engine::LogState& log, const FrameFigures& f) {
    if (!open_) return;
    // FirstUseEver applies the position and size only when ImGui has none saved for this window,
    // so a user's own placement stays.
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({460, 860}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.88f);
    // Passing &open_ lets the window's close button clear it. Begin returns false when the window
    // is collapsed, and End is still required then.
    if (!ImGui::Begin("Inspector (F1)", &open_)) {
        ImGui::End();
        return;
    }
    // Frames per second is 1000 over the frame time, so 20 ms shows 50; a time of zero shows 0
    // instead of dividing by it.
    ImGui::Text("frame %.2f ms (%.0f fps), work %.2f ms%s", f.frameMs, f.frameMs > 0 ? 1000.0f / f.frameMs : 0.0f, f.workMs,
                f.vsync ? ", vsync" : "");
    ImGui::Text("objects %zu, physics bodies %d, draws %d, meshes %d, particles %d", rt.liveObjectCount(),
                rt.physics().bodyCount(), f.render.drawCalls, f.render.meshes, f.render.particles);
    ImGui::Text("scene %s, time %.2f s, frame %llu, gamepads %d", rt.activeSceneName().c_str(), rt.time().time,
                static_cast<unsigned long long>(rt.time().frameCount), f.controllers);
    if (ImGui::CollapsingHeader("Scene", ImGuiTreeNodeFlags_DefaultOpen)) {
        // Takes 62% of the height left and leaves the rest to the log: of 700 pixels, 434. A width
        // of 0 fills the window.
        ImGui::BeginChild("objects", {0, ImGui::GetContentRegionAvail().y * 0.62f}, true);
        // Only objects without a parent start a tree here; objectNode() reaches the others through
        // their parents, so none is listed twice.
        for (const auto& o : rt.objects())
            if (!o->parent()) objectNode(*o);
        ImGui::EndChild();
    }
    if (ImGui::CollapsingHeader("Log", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Checkbox("follow", &followLog_);
        ImGui::SameLine();
        // Clearing comes before the loop below, so the lines are gone in the same frame.
        if (ImGui::SmallButton("clear")) log.clearKept();
        ImGui::BeginChild("log", {0, 0}, true);
        for (const LogLine& l : log.kept()) {
            const bool error = l.channel == LogChannel::Error;
            if (error) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextWrapped("[%llu] %s", static_cast<unsigned long long>(l.frame), l.text.c_str());
            if (error) ImGui::PopStyleColor();
        }
        // Called after the last line, this brings the end of the log to the bottom of the view. It
        // repeats each frame, so scrolling back needs "follow" off.
        if (followLog_) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace zo::desktop
