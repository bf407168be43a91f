#pragma once
// The settings fields of the framework's UI components that window templates carry, so
// that templates stored in bundles bring them along. Registered once, at start-up.

namespace Qvn::UI {

void RegisterWindowComponentFields();

}  // namespace Qvn::UI
