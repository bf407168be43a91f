#pragma once
// The configuration checks with which the credential adapters (guest, phone, mailbox) open
// their Init: the first failed check answers Error with its text and then writes its line.

#include <initializer_list>

#include "sdk/login/SDKLogin.hpp"

namespace Zel::LoginSupport {

struct InitCheck {
    bool failed;
    const char* answer;
    const char* line;
};

// False (after answering) when a check failed.
bool PassInitChecks(const SDKLogin::LoginCallBack& cb, std::initializer_list<InitCheck> checks);

}  // namespace Zel::LoginSupport
