#pragma once
// The template fields of the boot UI's components (the message box and the background), so
// that templates stored in bundles bring them along. Registered once; later calls do nothing.

namespace Qvn::UI {

void RegisterBootUIComponentFields();

}  // namespace Qvn::UI
