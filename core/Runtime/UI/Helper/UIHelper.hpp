#pragma once
// Static UI helpers: rich-text truncation by display width, the pixel-width trim, the number
// roll-up, and the duration and date formatters of the windows. Main thread only (the
// truncation reuses one scratch list of tag pairs).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Helper/TagNodes.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class QvnText;

class UIHelper {
public:
    using TagNodes = Qvn::UI::TagNodes;

    // ---- text effects ----
    static constexpr float I_LIKE = 0.425f;
    static constexpr float UPPER_CASE = 1.3f;
    static constexpr char16_t CHS_START = 0x4E00;
    static constexpr char16_t CHS_END = 0x9FBB;
    static constexpr float CHS_LEN = 1.6f;
    static constexpr float EmojiByteLen = 1.6f;

    // The display width of one UTF-16 unit.
    static float DisplayLen(char16_t unit);
    // True and ret = the cut text when source is wider than displayLen units; false and
    // ret = source when it fits. A negative displayLen logs "Illegal arguments".
    static bool TruncateStringWithLength(std::string_view source, int displayLen, std::string& ret);
    // The longest prefix of input that fits maxWidth pixels in the label's font and size,
    // the last character kept when it overshoots by no more than the room it had.
    static std::string StripText(Engine::Text* text, std::string_view input, int maxWidth);
    // Counts the label from originNum to targetNum in five steps 0.1 s apart (a routine of
    // the framework's runner). Nothing for a null label.
    static void AddNum(Engine::Text* text, int64_t originNum, int64_t targetNum);

    static void ParseTagPositions(std::u16string_view source, std::vector<TagNodes>& nodes) {
        TagPairs::ParseTagPositions(source, nodes);
    }

    // ---- durations (milliseconds) ----
    static int64_t GetFormatDay(int64_t timeStamp);
    static std::string GetFormatTime(int64_t timestamp);
    static std::string GetFormatTimeWithoutUnitTxtScale(int64_t timestamp);
    static std::string GetFormatTimeWithoutZeroAndUnitTxtScale(int64_t timestamp);
    static std::string GetFormatTimeWithoutSeconds(int64_t timestamp);
    static std::string GetFormatTimeWithoutMin(int64_t time, bool isCeil = true);
    static std::string GetFormatTimeWithoutDays(int64_t timestamp);
    static std::string GetNewFormatTimeWithoutSeconds(int64_t timestamp);
    static std::string GetFullFormatTime(int64_t timestamp, bool showDay = true);
    static std::string GetFormatTimeAdaptByDay(int64_t timestamp, int fontSize);
    static std::string GetFormatTimeAdaptByDayShort(int64_t timestamp);
    static std::string GetFormatTimeAdaptByDayShort(int64_t timestamp, const QvnText* text);
    static std::string GetFormatTimeAdaptByDayShort(int64_t timestamp, int timeFontSize);
    static std::string GetFormatTimeAdaptByDayShortWithOutSeconds(int64_t timestamp, int timeFontSize);
    static std::string FormatMiningTime(int64_t time);

    // ---- points in time (milliseconds since 1970 unless noted) ----
    static Engine::DateTime m_UtcTimeStart();
    static std::string GetFormatPointTimeWithoutYear(int64_t ts);
    static std::string GetFormatPointTimeWithoutYearWithLc(int64_t ts);
    static std::string FormatDateTime(int64_t ts);
    static std::string FormatLocalTime(int64_t ts);
    static std::string FormatUTCTime(int64_t ts);
    static std::string FormatUTCTimeWithSecond(int64_t ts);
    static std::string FormatLocalDate(int64_t ts);
    static std::string FormatLocalDateWithLine(int64_t seconds);
    // The localized pattern applied here: a malformed one throws the formatter's error.
    static std::string GetDateTime(int64_t time);
    static std::string GetLocalDateTime(int64_t time);
    static int GetMonthDay(int64_t time);
    static int GetWeekDay(int64_t time);
    static std::string FormatWeekDay(int64_t time);
    static std::string ParseWeekDayEnumToString(int weekDay);
    static std::string ParseWeekDayEnumToStringEvent(int weekDay);
    static std::string FormatTimeRange(int64_t startTs, int64_t endTs, bool isUTC = false,
                                       bool showWeekDay = true);
    static std::string FormatTimeRangeWithLc(int64_t startTs, int64_t endTs, bool isUTC = false);
    static Engine::DateTime GetTime(int64_t ts);
    static int64_t GetDeltaDays(Engine::DateTime date1, Engine::DateTime date2);
    static int64_t GetDaysFromUTC(Engine::DateTime date);
};

}  // namespace Qvn::UI
