#pragma once
// What content shipped in bundles needs the code to know before the first load: the
// settings asset classes it stores and the component types (with their serialized fields)
// its templates place. Called by the boot component before it loads anything and by
// GameApp::Init; idempotent. Main thread only.

namespace Qvn {

void RegisterContentTypes();

}  // namespace Qvn
