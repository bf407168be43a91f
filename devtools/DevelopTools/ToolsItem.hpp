#pragma once
// One entry of the developer panel's menus: a title, an optional sub-menu and the values a
// switch acts on. Subclasses show live values by overriding the reads, and act in DoClick.

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "engine/Gui/ImmediateGui.hpp"

namespace Qvn {

class ToolsItem;
using ToolsMenu = std::vector<std::shared_ptr<ToolsItem>>;

class ToolsItem {
public:
    explicit ToolsItem(std::string title, ToolsMenu subMenu = {});
    virtual ~ToolsItem() = default;

    virtual std::string Title() { return m_Title; }
    virtual void Title(std::string title) { m_Title = std::move(title); }
    // An empty list is a leaf.
    virtual ToolsMenu SubMenuList() { return m_SubMenuList; }
    virtual void SubMenuList(ToolsMenu subMenu) { m_SubMenuList = std::move(subMenu); }
    virtual void DoClick() {}
    // A button of that size and text; true when it was pressed in this pass.
    virtual bool DrawItem(const std::string& text, const Engine::GUIStyle& style, float width, float height);

    // Parameters of a switch.
    std::vector<std::any> Args;

protected:
    std::string m_Title;
    ToolsMenu m_SubMenuList;
};

}  // namespace Qvn
