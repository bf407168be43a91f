/*
 * Turns a rich text into a list of tag pairs and answers questions about it. FindTags collects the
 * spans, ParseTagPositions groups them into nodes, and the remaining methods read only those
 * nodes. Spans are half-open, so the unset (0, 0) covers no position and needs no special case in
 * the lookups.
 */
#include "core/Runtime/UI/Helper/TagNodes.hpp"

namespace Qvn::UI {

// A '<' inside an open tag does not start a new one: "a<b>" gives (1, 4), and "<a<b>" gives the
// single span (0, 5).
void TagPairs::FindTags(std::u16string_view text, std::vector<TagPosition>& tags) {
    tags.clear();
    for (std::size_t i = 0;;) {
        const auto lt = text.find(u'<', i);
        if (lt == std::u16string_view::npos) break;
        const auto gt = text.find(u'>', lt + 1);
        if (gt == std::u16string_view::npos) break;  // no later '<' can close either
        tags.push_back({static_cast<int>(lt), static_cast<int>(gt + 1)});
        i = gt + 1;
    }
}

void TagPairs::ParseTagPositions(std::u16string_view text, std::vector<TagNodes>& nodes) {
    nodes.clear();
    // Scratch list kept per thread to reuse its memory; FindTags clears it first.
    thread_local std::vector<TagPosition> matches;
    FindTags(text, matches);
    for (std::size_t i = 0; i < matches.size();) {
        TagNodes node;
        node.startTagPosition = matches[i];
        const int last = matches[i].y - 1;
        // Looks at the unit before the '>': "<br/>" spans (0, 5), so last is 4 and unit 3 is the
        // slash.
        if (matches[i].y - matches[i].x >= 2 && text[static_cast<std::size_t>(last - 1)] == u'/') {
            nodes.push_back(node);
            i += 1;
        } else if (i + 1 < matches.size()) {
            // "<b>x</b>" gives (0, 3) and (4, 8). In "<b><i>x</i></b>" the node of <b> ends at
            // <i>, and </i> pairs with </b>.
            node.endTagPosition = matches[i + 1];
            nodes.push_back(node);
            i += 2;
        } else {
            break;  // an opening tag with nothing after it is dropped
        }
    }
}

bool TagPairs::IsTag(const std::vector<TagNodes>& nodes, int index) {
    for (const auto& n : nodes)
        if ((n.startTagPosition.x <= index && index < n.startTagPosition.y) ||
            (n.endTagPosition.x <= index && index < n.endTagPosition.y))
            return true;
    return false;
}

// Answers IsTag for all positions in one pass; spans reaching beyond length are cut off there.
void TagPairs::TagMask(const std::vector<TagNodes>& nodes, std::size_t length, std::vector<bool>& mask) {
    mask.assign(length, false);
    auto mark = [&](TagPosition p) {
        for (int i = std::max(p.x, 0); i < p.y && static_cast<std::size_t>(i) < length; ++i)
            mask[static_cast<std::size_t>(i)] = true;
    };
    for (const auto& n : nodes) {
        mark(n.startTagPosition);
        mark(n.endTagPosition);
    }
}

std::u16string TagPairs::GetEndTagText(std::u16string_view text, const std::vector<TagNodes>& nodes,
                                       int index) {
    for (const auto& n : nodes) {
        // Both borders count as open: for "<b>x</b>" the indexes 3 and 4 match, so a cut right
        // before the closing tag still finds it. The nodes must come from this same text, since
        // their positions are used to slice it.
        if (n.startTagPosition.y <= index && n.endTagPosition.x >= index) {
            if (n.endTagPosition.y <= n.endTagPosition.x) return {};
            return std::u16string(
                text.substr(static_cast<std::size_t>(n.endTagPosition.x),
                            static_cast<std::size_t>(n.endTagPosition.y - n.endTagPosition.x)));
        }
    }
    return {};
}

}  // namespace Qvn::UI
