/*
 * Shapes Arabic text through a one-entry cache that plain and empty texts bypass, so they leave
 * the last shaped pair in place.
 */
#include "core/Runtime/UI/Component/Text/QvnMeshText.hpp"

#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"

namespace Qvn::UI {

std::string MeshTextShaping::Shape(std::string t) {
    if (t.empty() || !RTLSupport::HasArabic(t)) return t;
    if (t == m_cachedInputText) return m_cachedOutputText;
    m_cachedOutputText = RTLSupport::Fix(t, false, true, true, true);
    m_cachedInputText = std::move(t);
    return m_cachedOutputText;
}

}  // namespace Qvn::UI
