#pragma once
// The serialized fields of the vertex animator's scene components (the wrapper and the two
// markers), so that templates in bundles can place them. Idempotent; main thread.

namespace VertexAnimation {

void RegisterVertexAnimComponentFields();

}  // namespace VertexAnimation
