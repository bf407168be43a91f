#include "sdk/core/Device/ZqIso639.hpp"

namespace Zel {

const std::map<int, std::string>& ZqIso639::MapLanuage() {
    static const std::map<int, std::string> table = {
        {0, "af"},  {1, "ar"},  {2, "eu"},  {3, "be"},  {4, "bg"},  {5, "ca"},  {6, "zh"},
        {7, "cs"},  {8, "da"},  {9, "nl"},  {10, "en"}, {11, "et"}, {12, "fo"}, {13, "fi"},
        {14, "fr"}, {15, "de"}, {16, "el"}, {17, "he"}, {18, "hu"}, {19, "is"}, {20, "id"},
        {21, "it"}, {22, "ja"}, {23, "ko"}, {24, "lv"}, {25, "lt"}, {26, "no"}, {27, "pl"},
        {28, "pt"}, {29, "ro"}, {30, "ru"}, {31, "sh"}, {32, "sk"}, {33, "sl"}, {34, "es"},
        {35, "sv"}, {36, "th"}, {37, "tr"}, {38, "uk"}, {39, "vi"}, {40, "zh"}, {41, "zh"},
    };
    return table;
}

}  // namespace Zel
