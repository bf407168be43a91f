#pragma once
// What the demo's gameplay shows and reads from its content (apps/qvn-demo-game/content,
// whose README names every template, key, table and event used here): the boot loading screen
// and its step marks, the user agreement, a game window over the blurred background, a
// localized text, a config row, a sound event.

#include <functional>
#include <string>

#include "engine/Task.hpp"
#include "infrastructure/Boot/UI/LoginProgress.hpp"

namespace DemoGame {

// The content's names the gameplay uses, in one place.
namespace Names {
inline constexpr const char* kAgreementToggle = "Agree";
inline constexpr const char* kAgreementButton = "Animation/BtnGreen";
inline constexpr const char* kWindowAsset = "Demo/UIDemoWindow";
inline constexpr const char* kWindowTitle = "Title";
inline constexpr const char* kWindowInfo = "Info";
inline constexpr const char* kWindowTitleKey = "LC_DEMO_window_title";
inline constexpr const char* kWelcomeKey = "LC_DEMO_welcome";
inline constexpr const char* kItemTable = "Assets/K5/Res/config/DemoItem.bytes";
inline constexpr int kItemBought = 1001;
inline constexpr const char* kSoundEvent = "Play_Demo_Welcome";
inline constexpr const char* kVersionLabel = "Side/Version";
inline constexpr const char* kLoginTypes[] = {"guest", "google", "facebook"};
}  // namespace Names

// Where Shot writes ("" for nowhere); a failed write ends the step.
void SetShotsFolder(std::string folder);
// The screen as the engine's renderer draws it now, as <folder>/<name>.png; the path written
// ("" without a folder).
std::string Shot(const std::string& name);

// Binds the boot loading screen to the login table (the gameplay's first call).
void InitLoadingScreen();
// The login reached `progress`: the screen lights its marks; the line says what it shows.
std::string MarkLogin(Qvn::UI::LoginProgress progress);
// The version label the loading screen shows ("" without a screen).
std::string VersionLabel();
// Hides and releases the loading screen; false when it was not shown.
bool HideLoadingScreen();

// Frames until done; the step fails with `what` when nothing came in the step's time.
using Wait = std::function<Engine::Task<void>(std::function<bool()> done, std::string what)>;

// The agreement window opened by the loading screen, ticked and accepted as a player does.
Engine::Task<std::string> AcceptAgreement(Wait wait);
// The SDK's login view listing the demo's login types; the player picks guest.
Engine::Task<std::string> ChooseGuest(Wait wait);
// The demo's window shown over the blurred background, hidden, shown as a pop-up and popped.
Engine::Task<std::string> GameWindow(Wait wait);
// A localized text with the character's id and the row of the item the demo sells.
std::string TextAndTable(const std::string& character);
// The welcome sound, posted to the sound engine until its end.
Engine::Task<std::string> Sound(Wait wait);

}  // namespace DemoGame
