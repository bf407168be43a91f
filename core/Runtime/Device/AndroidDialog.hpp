#pragma once
// Native Android alert dialogs through the Java bridge. Button taps arrive on a Java
// thread; their actions run on the main thread at the next frame. Java failures reach the
// caller as Engine::JavaException, after the helper objects made here are released.
// Main thread only (but DialogClickListener::onClick, see above).

#include <functional>
#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace Qvn::UI {

class AndroidUtils {
public:
    // java.lang.Class.forName(className).cast(source).
    static Engine::JavaObject CastToJavaObject(const Engine::JavaObject& source,
                                               const std::string& className);
    // A new java.lang.String.
    static Engine::JavaObject ToJavaString(const std::string& str);
};

// An "android.content.DialogInterface$OnClickListener" running `action` (may be empty).
class DialogClickListener : public Engine::JavaProxy {
public:
    explicit DialogClickListener(std::function<void()> action);
    void onClick(const Engine::JavaValue& dialog, int32_t which);

    std::function<void()> action;
};

class AlertDialogBuilder {
public:
    explicit AlertDialogBuilder(const Engine::JavaObject& context);

    AlertDialogBuilder& SetTitle(const std::string& title);
    AlertDialogBuilder& SetMessage(const std::string& message, bool html);
    AlertDialogBuilder& SetHtmlMessage(const std::string& message);
    AlertDialogBuilder& SetCancelable(bool cancelable);
    AlertDialogBuilder& SetPositiveButton(const std::string& name,
                                          std::shared_ptr<DialogClickListener> confirmListener);
    AlertDialogBuilder& SetNegativeButton(const std::string& name,
                                          std::shared_ptr<DialogClickListener> cancelListener);
    // With `withHtml` the message's links become tappable.
    void Show(bool withHtml);

private:
    Engine::JavaObject m_Builder;
};

class AndroidDialog {
public:
    // A dialog on the current activity that neither the back key nor an outside tap closes.
    static void ShowDialog(const std::string& title, const std::string& msg, const std::string& strConfirm,
                           const std::string& strCancel, std::function<void()> confirmAction,
                           std::function<void()> cancelAction, bool withHtml);
};

}  // namespace Qvn::UI
