#pragma once
// The player facts the gameplay hands to the app shell (GameApp::SetPlayerInfoProvider): one
// interface with the window framework's.

#include "core/Runtime/UI/Window/IPlayerInfoProvider.hpp"
