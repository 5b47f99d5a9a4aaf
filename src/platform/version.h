#pragma once
// The build's version, "MAJOR.MINOR.PATCH" from the project's version in CMakeLists.txt.
#define ZV_VERSION_TEXT_(x) #x
#define ZV_VERSION_TEXT(x) ZV_VERSION_TEXT_(x)
#define ZV_VERSION \
    ZV_VERSION_TEXT(ZV_VERSION_MAJOR) "." ZV_VERSION_TEXT(ZV_VERSION_MINOR) "." ZV_VERSION_TEXT(ZV_VERSION_PATCH)
