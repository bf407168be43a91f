#pragma once
// Rich-text tag pairs of a text, as the typewriter and the truncation see them: a tag runs
// from a '<' to the next '>' (scanned by hand, linear on any text), and tags pair in
// sequence, not by name: each non-self-closing tag takes the next tag as its closing one.
// Positions count UTF-16 units.

#include <string>
#include <string_view>
#include <vector>

namespace Qvn::UI {

struct TagPosition {
    int x = 0;  // first unit
    int y = 0;  // just past the last unit
    bool operator==(const TagPosition&) const = default;
};

struct TagNodes {
    TagPosition startTagPosition;
    TagPosition endTagPosition;  // (0, 0) for a self-closing tag
};

class TagPairs {
public:
    // Every tag in order (what the tag expression matches).
    static void FindTags(std::u16string_view text, std::vector<TagPosition>& tags);
    static void ParseTagPositions(std::u16string_view text, std::vector<TagNodes>& nodes);
    static bool IsTag(const std::vector<TagNodes>& nodes, int index);
    // Per unit: inside a tag of the list.
    static void TagMask(const std::vector<TagNodes>& nodes, std::size_t length, std::vector<bool>& mask);
    // The closing tag of the first pair open across index, or empty.
    static std::u16string GetEndTagText(std::u16string_view text, const std::vector<TagNodes>& nodes,
                                        int index);
};

}  // namespace Qvn::UI
