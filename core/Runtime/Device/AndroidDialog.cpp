/*
 * Builds and shows a two-button Android alert by driving AlertDialog.Builder through the Java
 * bridge. ShowDialog fetches the current activity, chains the builder's setters and ends with
 * Show. Each button gets its own listener, whose tap is posted from the Java thread to the main
 * loop. HTML needs two steps that belong together: the message is parsed into styled text before
 * the dialog is shown, and its links are made tappable afterwards.
 */
#include "core/Runtime/Device/AndroidDialog.hpp"

#include "engine/Loop.hpp"

namespace Qvn::UI {

// Class.cast returns the same object and throws on the Java side when it is not of the named
// class, so a wrong className surfaces here and not at a later call.
Engine::JavaObject AndroidUtils::CastToJavaObject(const Engine::JavaObject& source,
                                                  const std::string& className) {
    Engine::JavaClass classClass("java.lang.Class");
    auto targetClass = classClass.CallStatic<Engine::JavaObject>("forName", className);
    return targetClass.Call<Engine::JavaObject>("cast", source);
}

Engine::JavaObject AndroidUtils::ToJavaString(const std::string& str) {
    return Engine::JavaObject::New("java.lang.String", str);
}

DialogClickListener::DialogClickListener(std::function<void()> clickAction)
    : Engine::JavaProxy("android.content.DialogInterface$OnClickListener"), action(std::move(clickAction)) {
    // The handler holds this, so the listener must stay at its address for as long as Java can
    // call it; ShowDialog therefore makes listeners with make_shared and never copies them.
    On("onClick", [this](const std::vector<Engine::JavaValue>& args) {
        // A missing second argument, or one that is not an int, reads as button 0 instead of
        // throwing inside the Java callback.
        const int32_t which =
            args.size() > 1 && std::holds_alternative<int32_t>(args[1]) ? std::get<int32_t>(args[1]) : 0;
        onClick(args.empty() ? Engine::JavaValue() : args[0], which);
        return Engine::JavaValue();
    });
}

// Both arguments are ignored: each listener serves one button, so the action alone tells which was
// tapped.
void DialogClickListener::onClick(const Engine::JavaValue&, int32_t) {
    if (!action) return;
    // The tap comes on a Java thread; the game's state lives on the main thread.
    Engine::Loop::Post(action);
}

AlertDialogBuilder::AlertDialogBuilder(const Engine::JavaObject& context)
    : m_Builder(Engine::JavaObject::New("android.app.AlertDialog$Builder", context)) {}

AlertDialogBuilder& AlertDialogBuilder::SetTitle(const std::string& title) {
    m_Builder.Call<Engine::JavaObject>("setTitle", title);
    return *this;
}

AlertDialogBuilder& AlertDialogBuilder::SetMessage(const std::string& message, bool html) {
    if (html) return SetHtmlMessage(message);
    m_Builder.Call<Engine::JavaObject>("setMessage", message);
    return *this;
}

// The parsed text is passed on as a Java object; turned into a plain string, it would lose its
// styles and links.
AlertDialogBuilder& AlertDialogBuilder::SetHtmlMessage(const std::string& message) {
    Engine::JavaClass htmlClass("android.text.Html");
    auto spanned = htmlClass.CallStatic<Engine::JavaObject>("fromHtml", message, int32_t{0});
    m_Builder.Call<Engine::JavaObject>("setMessage", spanned);
    return *this;
}

AlertDialogBuilder& AlertDialogBuilder::SetCancelable(bool cancelable) {
    m_Builder.Call<Engine::JavaObject>("setCancelable", cancelable);
    return *this;
}

// The cast shares ownership with the caller's pointer and passes the listener as the proxy type.
AlertDialogBuilder& AlertDialogBuilder::SetPositiveButton(
    const std::string& name, std::shared_ptr<DialogClickListener> confirmListener) {
    m_Builder.Call<Engine::JavaObject>("setPositiveButton", name,
                                       std::shared_ptr<Engine::JavaProxy>(confirmListener));
    return *this;
}

AlertDialogBuilder& AlertDialogBuilder::SetNegativeButton(
    const std::string& name, std::shared_ptr<DialogClickListener> cancelListener) {
    m_Builder.Call<Engine::JavaObject>("setNegativeButton", name,
                                       std::shared_ptr<Engine::JavaProxy>(cancelListener));
    return *this;
}

// The message view is looked up after "show", because Android creates the dialog's content only
// then. Without a movement method a TextView draws links but does not react to taps on them.
void AlertDialogBuilder::Show(bool withHtml) {
    auto dialog = m_Builder.Call<Engine::JavaObject>("show");
    if (!withHtml) return;
    Engine::JavaClass ids("android.R$id");
    auto view = dialog.Call<Engine::JavaObject>("findViewById", ids.GetStatic<int32_t>("message"));
    auto textView = AndroidUtils::CastToJavaObject(view, "android.widget.TextView");
    Engine::JavaClass linkMovement("android.text.method.LinkMovementMethod");
    auto method = linkMovement.CallStatic<Engine::JavaObject>("getInstance");
    textView.Call("setMovementMethod", method);
}

void AndroidDialog::ShowDialog(const std::string& title, const std::string& msg,
                               const std::string& strConfirm, const std::string& strCancel,
                               std::function<void()> confirmAction, std::function<void()> cancelAction,
                               bool withHtml) {
    Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
    auto activity = player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
    AlertDialogBuilder builder(activity);
    // Show comes last, since the builder's settings are read when it creates the dialog; withHtml
    // goes to both SetMessage and Show so that parsing and link handling agree.
    builder.SetTitle(title)
        .SetMessage(msg, withHtml)
        .SetPositiveButton(strConfirm, std::make_shared<DialogClickListener>(std::move(confirmAction)))
        .SetNegativeButton(strCancel, std::make_shared<DialogClickListener>(std::move(cancelAction)))
        .SetCancelable(false)
        .Show(withHtml);
}

}  // namespace Qvn::UI
