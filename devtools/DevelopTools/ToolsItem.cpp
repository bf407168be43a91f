/*
 * Stores a menu entry's title and sub-menu, and by default draws the entry as one layout button.
 */
#include "devtools/DevelopTools/ToolsItem.hpp"

namespace Qvn {

ToolsItem::ToolsItem(std::string title, ToolsMenu subMenu)
    : m_Title(std::move(title)), m_SubMenuList(std::move(subMenu)) {}

bool ToolsItem::DrawItem(const std::string& text, const Engine::GUIStyle& style, float width, float height) {
    return Engine::ImmediateGui::LayoutButton(text, style, width, height);
}

}  // namespace Qvn
