/*
 * RunPass calls the drawers, whose controls append to a shared record and compete for at most one
 * tap. Areas and scroll views form a stack of groups, and the innermost group places layout
 * buttons and clips taps. A scroll view's content size is known only after its buttons are laid
 * out, so each pass clamps offsets with the sizes the pass before measured. Begin and End calls
 * must pair up within a pass, since the stack is cleared when it ends.
 */
#include "engine/Gui/ImmediateGui.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

namespace Engine {
namespace {

struct Group {
    Rect rect;         // the visible rectangle of the area
    float cursor = 0;  // layout height so far
    Vector2 scroll;    // offset of a scroll view (zero for a plain area)
    bool isScroll = false;
    size_t scrollIndex = 0;
};

struct State {
    std::vector<IGuiDrawer*> drawers;
    // Guards only clicks; the other fields are used without a lock.
    std::mutex clickMutex;
    std::deque<Vector2> clicks;
    bool inPass = false;
    std::optional<Vector2> click;  // the tap of this pass, until a button takes it
    std::vector<GUIDrawn> drawn, last;
    std::vector<Group> groups;
    // A view is known only by its place in the pass, so drawing one more or one fewer shifts the
    // sizes the later views look up.
    std::vector<Vector2> contentSizes, lastContentSizes;  // per scroll view, in pass order
    size_t scrollViews = 0;
};

State& S() {
    // Never destroyed, so a drawer removed during program exit still finds it.
    static State* state = new State();
    return *state;
}

bool Take(const Rect& rect, const Rect* visible) {
    State& s = S();
    if (!s.click || !rect.Contains(*s.click)) return false;
    if (visible && !visible->Contains(*s.click)) return false;
    // Taking the tap clears it, so of two overlapping buttons the one drawn first gets it.
    s.click.reset();
    return true;
}

}  // namespace

const GUIStyle& ImmediateGui::SkinButton() {
    static const GUIStyle style{"button", 12, false, Color{0.9f, 0.9f, 0.9f, 1}};
    return style;
}

const GUIStyle& ImmediateGui::SkinBox() {
    static const GUIStyle style{"box", 12, false, Color{0.8f, 0.8f, 0.8f, 1}};
    return style;
}

void ImmediateGui::AddDrawer(IGuiDrawer* drawer) {
    auto& d = S().drawers;
    if (drawer && std::find(d.begin(), d.end(), drawer) == d.end()) d.push_back(drawer);
}

void ImmediateGui::RemoveDrawer(IGuiDrawer* drawer) {
    auto& d = S().drawers;
    // The slot is emptied, not erased, because RunPass may be walking the list by index and would
    // skip the next drawer. RunPass sweeps the empty slots afterwards.
    std::replace(d.begin(), d.end(), drawer, static_cast<IGuiDrawer*>(nullptr));
    if (!S().inPass) std::erase(d, nullptr);
}

void ImmediateGui::RunPass() {
    State& s = S();
    // An OnGUI that calls RunPass gets no nested pass.
    if (s.inPass) return;
    s.inPass = true;
    {
        // One tap per pass; later ones wait in the queue. The lock ends before the drawers run, so
        // OnGUI may call Click.
        std::lock_guard lock(s.clickMutex);
        if (!s.clicks.empty()) {
            s.click = s.clicks.front();
            s.clicks.pop_front();
        }
    }
    s.drawn.clear();
    s.groups.clear();
    s.contentSizes.clear();
    s.scrollViews = 0;
    // Indexed with the size read anew, since OnGUI may add drawers and reallocate the vector;
    // those added are drawn in this same pass.
    for (size_t i = 0; i < s.drawers.size(); ++i)
        if (IGuiDrawer* drawer = s.drawers[i]) drawer->OnGUI();
    std::erase(s.drawers, nullptr);
    s.last = std::move(s.drawn);
    s.drawn.clear();
    s.lastContentSizes = s.contentSizes;
    s.groups.clear();
    // A tap that no button took is dropped rather than kept for the next pass.
    s.click.reset();
    s.inPass = false;
}

bool ImmediateGui::InPass() { return S().inPass; }

void ImmediateGui::Click(Vector2 guiPoint) {
    std::lock_guard lock(S().clickMutex);
    S().clicks.push_back(guiPoint);
}

std::vector<GUIDrawn> ImmediateGui::LastPass() { return S().last; }

bool ImmediateGui::Button(const Rect& rect, const std::string& text, const GUIStyle& style) {
    State& s = S();
    if (!s.inPass) return false;
    s.drawn.push_back({GUIDrawn::Kind::Button, rect, text, style});
    return Take(rect, s.groups.empty() ? nullptr : &s.groups.back().rect);
}

void ImmediateGui::BeginArea(const Rect& rect, const GUIStyle& style) {
    State& s = S();
    if (!s.inPass) return;
    s.drawn.push_back({GUIDrawn::Kind::Area, rect, "", style});
    s.groups.push_back(Group{rect});
}

void ImmediateGui::EndArea() {
    State& s = S();
    if (s.inPass && !s.groups.empty()) s.groups.pop_back();
}

Vector2 ImmediateGui::BeginScrollView(Vector2 scrollPosition) {
    State& s = S();
    if (!s.inPass || s.groups.empty()) return scrollPosition;
    // A reference into groups, so it must not be used after the push_back below.
    const Group& area = s.groups.back();
    const size_t index = s.scrollViews++;
    const Vector2 content = index < s.lastContentSizes.size() ? s.lastContentSizes[index] : Vector2{};
    Vector2 offset = scrollPosition;
    // With content 500 high in an area 200 high, an offset of 400 becomes 300. A view without a
    // measured size has content zero, so its offset becomes 0.
    offset.x = std::clamp(offset.x, 0.f, std::max(0.f, content.x - area.rect.width));
    offset.y = std::clamp(offset.y, 0.f, std::max(0.f, content.y - area.rect.height));
    s.drawn.push_back({GUIDrawn::Kind::ScrollView, area.rect, "", {}});
    Group view{area.rect};
    view.scroll = offset;
    view.isScroll = true;
    view.scrollIndex = index;
    s.groups.push_back(view);
    if (s.contentSizes.size() <= index) s.contentSizes.resize(index + 1);
    return offset;
}

void ImmediateGui::EndScrollView() {
    State& s = S();
    if (!s.inPass || s.groups.empty() || !s.groups.back().isScroll) return;
    const Group view = s.groups.back();
    s.groups.pop_back();
    s.contentSizes[view.scrollIndex].y = view.cursor;
}

bool ImmediateGui::LayoutButton(const std::string& text, const GUIStyle& style, float width, float height) {
    State& s = S();
    if (!s.inPass) return false;
    Rect rect{0, 0, width, height};
    const Rect* visible = nullptr;
    if (!s.groups.empty()) {
        Group& group = s.groups.back();
        // With the area at y 100, 60 already laid out and a scroll of 20, the button lands at y
        // 140.
        rect.x = group.rect.x - group.scroll.x;
        rect.y = group.rect.y + group.cursor - group.scroll.y;
        group.cursor += height;
        // The content is as wide as its widest button; its height is stored by EndScrollView.
        if (group.isScroll && group.scrollIndex < s.contentSizes.size())
            s.contentSizes[group.scrollIndex].x = std::max(s.contentSizes[group.scrollIndex].x, width);
        visible = &group.rect;
    }
    s.drawn.push_back({GUIDrawn::Kind::Button, rect, text, style});
    return Take(rect, visible);
}

void ImmediateGui::ResetForTests() {
    State& s = S();
    s.drawers.clear();
    {
        std::lock_guard lock(s.clickMutex);
        s.clicks.clear();
    }
    s.click.reset();
    s.drawn.clear();
    s.last.clear();
    s.groups.clear();
    s.contentSizes.clear();
    s.lastContentSizes.clear();
}

}  // namespace Engine
