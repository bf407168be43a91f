#pragma once
// What the payment stores on the device share: the order list and the completed-payment
// caches keep their purchase secrets (members named as PayReports::IsSecretMember says)
// sealed with a device key of the protected store, in the member's own place; without a key
// store no secret is kept at all. Every store file is private to the app (0600), and the
// temporary copies a crash left beside a store are removed the first time it is opened.
// Internal to the payment layer; any thread.

#include <string>

#include "engine/File/AtomicFile.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/pay/CompletePaymentList.hpp"

namespace Zel::PayStoreFiles {

// The stored text of a secret: Base64 of its sealed form; "" for "" or when no key can be had.
std::string Seal(const std::string& plain);
// The secret again; a value that was not sealed (an older file) as it is; "" when it was
// sealed with a key this device no longer has.
std::string Open(const std::string& stored);

// Every secret member of an order entry (text values) sealed / opened in place.
void SealSecrets(ObjectMap& entry);
void OpenSecrets(ObjectMap& entry);
void SealSecrets(CompletePaymentRecord& record);
void OpenSecrets(CompletePaymentRecord& record);

// Write options of a store file: private to the app, synced.
Engine::AtomicWriteOptions Private();
// Removes the store's leftover temporary copies, once per path and process.
void SweepOnce(const std::string& path);
// A new process (for tests): the next open sweeps again and the key is read again.
void ForgetSweepsForTests();

}  // namespace Zel::PayStoreFiles
