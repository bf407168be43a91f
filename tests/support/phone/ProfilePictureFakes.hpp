#pragma once
// A scripted fake of the maker's profile-picture and album libraries.
//
// KvoProfileActivity: setProfileInterface(listener) keeps the listener (one per request);
// FetchProfile(activity, settings) records the settings text and answers the last kept
// listener once, on the fake Java thread, with LocalImageCallBack(code, msg, bytesObj). The
// activity must be an object and the settings a JSON object with integer "compressType" and
// "uploadType" and a text or null "mime", as the library's parser needs; otherwise
// FetchProfile throws IllegalArgumentException (a null activity NullPointerException).
//
// A picked picture travels as a ProfileBytes object whose field "Buffer" holds the bytes as
// a Java int[] of signed byte values (-128..127): the bridge stand-in carries no byte[].
//
// KvoAlbum: OpenAlbum(objectName, methodName) and OpenAlbumWithoutCompress(objectName,
// methodName) are only recorded (the picked picture goes to the named receiver, outside the
// SDK); the script can make them throw.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::ProfilePictureFakes {

inline constexpr const char* ProfileActivityClass = "com.kvo.zel.sdkfileserver.profile.KvoProfileActivity";
inline constexpr const char* ProfileInterface = "com.kvo.zel.sdkfileserver.profile.GetProfileInterface";
inline constexpr const char* ProfileBytesClass = "com.kvo.zel.sdkfileserver.profile.ProfileBytes";
inline constexpr const char* AlbumClass = "com.kvo.kvoalbum.KvoAlbum";

struct PickAnswer {
    int32_t code = 1;  // 1 picked, 2 cancelled, any other failed
    std::string message = "picked";
    // The picked bytes; nothing sends a null bytesObj, an empty vector a null "Buffer".
    std::optional<std::vector<uint8_t>> picture = std::vector<uint8_t>{0xff, 0xd8, 0xff, 0x00, 0x7f, 0x80};
    bool never = false;  // leaves the request unanswered (Answer() later)
};

struct Script {
    PickAnswer pick;
    std::optional<std::string> fetchFailure;  // FetchProfile throws RuntimeException with it
    std::optional<std::string> albumFailure;  // both album calls throw RuntimeException with it
};

// Registers both classes and the bytes class; forgets earlier listeners and settings.
void Install(const Script& script = {});
// The settings text of every accepted FetchProfile, in order.
std::vector<std::string> FetchedSettings();
// How many listeners setProfileInterface was given.
size_t Listeners();
// Answers the listener of the given request (0 for the first) now, on the Java thread;
// false when there is no such listener.
bool Answer(size_t request, const PickAnswer& answer);
// The bytes object as the fake hands it to the listener (null for no picture).
Engine::JavaValue PictureObject(const std::optional<std::vector<uint8_t>>& picture);

}  // namespace TestPhone::ProfilePictureFakes
