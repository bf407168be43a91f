#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Zel::Tool {

class MailTool {
public:
    // The ids of array1 that array2 lacks, in array1's order (repeats kept).
    static std::vector<int64_t> GetArrayNewValue(const std::vector<int64_t>& array1,
                                                 const std::vector<int64_t>& array2) {
        std::vector<int64_t> out;
        for (int64_t id : array1) {
            if (std::find(array2.begin(), array2.end(), id) == array2.end()) out.push_back(id);
        }
        return out;
    }
};

}  // namespace Zel::Tool
