#pragma once

namespace Qvn::UI {

// Makes the framework's widgets known to stored templates by their full type names, with
// the fields a template sets. Safe to call more than once.
void RegisterUIComponentFields();

}  // namespace Qvn::UI
