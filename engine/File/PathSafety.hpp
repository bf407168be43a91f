#pragma once
// Checks for names from outside (manifests, servers, callers, tool inputs) before they become
// parts of a path: a bundle or source name, a version or a hash is exactly one path component;
// an asset path is a relative path that cannot climb out of the folder it is joined to.

#include <optional>
#include <string>
#include <string_view>

namespace Engine::PathSafety {

// Not empty, not "." or "..", no '/', '\\', ':' or NUL.
bool IsSafeComponent(std::string_view name);
// Exactly `length` hexadecimal digits.
bool IsHexHash(std::string_view text, size_t length = 32);
// Relative ('/'-separated, not starting with '/'), no "." or ".." component, no '\\',
// ':' or NUL. Empty is allowed (the empty text of the string pool).
bool IsSafeAssetPath(std::string_view path);
// Decimal digits only, at least one (a version folder on the content server).
bool IsDecimal(std::string_view text);
// The '/'-separated components of `path` without empty and "." ones, joined by '/': the
// lenient form for paths that callers spell loosely ("//Config/./a.txt" is "Config/a.txt").
// Nothing when a component is "..", the text holds a NUL, or no component is left.
std::optional<std::string> NormalizeRelativePath(std::string_view path);

}  // namespace Engine::PathSafety
