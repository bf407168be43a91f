#pragma once
// Static UI helpers: rich-text truncation by display width, the pixel-width trim, the number
// roll-up, and the duration and date formatters of the windows. Main thread only (the
// truncation reuses one scratch list of tag pairs).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerTypes.hpp"
#include "core/Runtime/UI/Helper/TagNodes.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/UI/Text.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Engine {
class Camera;
class Canvas;
class Component;
class Image;
class RectTransform;
}  // namespace Engine

namespace Qvn {
class EventTriggerListener;
}

namespace Qvn::UI {

class QvnText;

enum class ButtonColor { Green = 0, Grey = 1, Red = 2 };

class UIHelper {
public:
    using TagNodes = Qvn::UI::TagNodes;

    // Rich-text colour patterns around {0}.
    struct EColorType {
        static constexpr std::string_view Red = "<color=#F10000FF>{0}</color>";
        static constexpr std::string_view White = "<color=#FFFFFFFF>{0}</color>";
        static constexpr std::string_view Green = "<color=#07FF37FF>{0}</color>";
        static constexpr std::string_view Yellow = "<color=#FFDC61FF>{0}</color>";
        static constexpr std::string_view Grey = "<color=#808080FF>{0}</color>";
        static constexpr std::string_view DarkGreen = "<color=#279600FF>{0}</color>";
        static constexpr std::string_view Pink = "<color=#FF6767FF>{0}</color>";
    };
    static constexpr std::string_view NoBreakSpace = "\u00A0";

    // ---- lookups ----
    // Exact first, then piece by piece (fuzzy: at any depth), with a warning naming the full path.
    static Engine::SceneObject* GetChildByPath(Engine::SceneObject* root, std::string_view path,
                                               bool fuzzy = true);
    static Engine::SceneObject* GetChild(Engine::SceneObject* gameObject, std::string_view path,
                                         bool fuzzy = true) {
        return GetChildByPath(gameObject, path, fuzzy);
    }
    template <class T>
    static T* GetComponent(Engine::SceneObject* gameObject, std::string_view path = {}) {
        if (!gameObject || gameObject->Destroyed()) return nullptr;
        if (!path.empty()) {
            gameObject = GetChildByPath(gameObject, path, true);
            if (!gameObject) return nullptr;
        }
        return gameObject->GetComponent<T>();
    }

    // ---- pointer listeners (on the object's EventTriggerListener) ----
    static void AddListener(Engine::SceneObject* gameObject, EventTriggerType type, UIEventHandler handler);
    static void AddListener(Engine::SceneObject* gameObject, EventTriggerType type, std::string_view path,
                            UIEventHandler handler);
    static void RemoveListener(Engine::SceneObject* gameObject, EventTriggerType type);
    static EventTriggerListener* ClearListener(Engine::SceneObject* gameObject, EventTriggerType type,
                                               std::string_view path = {});

    // ---- setters and switches ----
    static void SetText(Engine::SceneObject* gameObject, std::string_view childPath, std::string content);
    static void SetImage(RM::UIImage* image, const std::string& assetPath, const AssetOwner& owner);
    static void SetImageWithSlice(RM::UIImage* image, const std::string& assetPath, const AssetOwner& owner);
    static void TryActiveObj(Engine::SceneObject* obj, bool isActive);
    static void SetActiveWithCheck(Engine::SceneObject* go, bool active) { TryActiveObj(go, active); }
    // A missing component logs an error and does nothing.
    static void TryEnableObj(Engine::Component* com, bool isEnable);
    static void SetSelectable(Engine::SceneObject* go, std::string_view childPath, bool flag);
    static void SetSpriteGrey(Engine::Image* sprite);
    static void SetSpriteNormal(Engine::Image* sprite);
    // Needs "sp_icon" and "sp_bg"; a missing one logs an error and changes nothing.
    static void SetItemGrey(Engine::SceneObject* item, bool grey);
    static void SetButtonText(Engine::SceneObject* buttonObj, const std::string& txt);
    // Needs "UniformText"; a missing one logs an error.
    static void SetButtonUniformText(Engine::SceneObject* buttonObj, const std::string& txt);
    static std::string GetColorText(std::string_view colorType, std::string_view txt);
    static std::string ReplaceSpace(std::string_view raw);

    // ---- copies and hierarchy ----
    static std::shared_ptr<Engine::SceneObject> Clone(Engine::SceneObject* go);
    static std::shared_ptr<Engine::SceneObject> CloneWithoutSetParent(Engine::SceneObject* go);
    static std::shared_ptr<Engine::SceneObject> CloneAndSetParent(Engine::SceneObject* go,
                                                                  Engine::SceneObject* parent);
    static void SetParent(Engine::SceneObject* go, Engine::SceneObject* parent);
    static void CreateChildObjects(Engine::SceneObject* par, Engine::SceneObject* cloneItem, int count,
                                   const std::function<void(Engine::SceneObject*)>& callBack);

    // ---- placement and coordinates ----
    static Engine::Vector2 CalcPopupPos(Engine::Vector2 tempPopPosition, Engine::Vector2 popWndSize,
                                        Engine::SceneObject* wndObj, Engine::SceneObject* arrowLeftObj,
                                        Engine::SceneObject* arrowRightObj, Engine::SceneObject* arrowTopObj,
                                        Engine::SceneObject* arrowBottomObj, bool needControlArrow,
                                        float fullUIResolutionWidth, float fullUIResolutionHeight,
                                        bool adjustPivot, float arrowOffset = 100, float topOffset = 20,
                                        float bottomOffset = 20, bool isShowTopBottomArrowFirst = true,
                                        bool showLeft = false);
    static Engine::Vector2 GetCanvasScreenScale(Engine::SceneObject* window);
    static Engine::Vector2 WorldToUIPoint(Engine::Canvas* canvas, Engine::Vector3 position,
                                          const Engine::Camera* camera);
    static Engine::Rect GetUIRectInCanvas(Engine::SceneObject* root, Engine::SceneObject* ui);
    static Engine::Vector2 ConverterRectTransfToRectTransfLocalPos(
        const Engine::RectTransform* fromTransform, const Engine::RectTransform* targetTransform,
        const Engine::Canvas* targetCanvas);
    static Engine::Vector3 GetToolTipPos(const Engine::Camera* uiCamera,
                                         const Engine::SceneObject* transform);
    static bool Is2X1();

    // ---- text effects ----
    static constexpr float I_LIKE = 0.425f;
    static constexpr float UPPER_CASE = 1.3f;
    static constexpr char16_t CHS_START = 0x4E00;
    static constexpr char16_t CHS_END = 0x9FBB;
    static constexpr float CHS_LEN = 1.6f;
    static constexpr float EmojiByteLen = 1.6f;

    // Widths of the characters that differ from their UTF-8 size: t, i, l, j and 1, and the
    // capital letters (filled once).
    static const std::unordered_map<char16_t, float> m_PresetedDisplayLen;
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
    // What those two do with the pattern: year, month and day of the point (local or UTC).
    static std::string ApplyDatePattern(std::string_view pattern, int64_t time, bool local);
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
