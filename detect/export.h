// What the library exports, and nothing else.
#pragma once

#ifdef _WIN32
#define NETROVA_API __declspec(dllexport)
#else
#define NETROVA_API __attribute__((visibility("default")))
#endif
