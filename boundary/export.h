// How the deliverables export their functions: C names, the host's calling convention
// (stdcall on 32-bit Windows, or the C convention where an export asks for it; the platform's
// default elsewhere), visible outside the library.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define QV_STDCALL __stdcall
#define QV_CDECL __cdecl
#else
#define QV_STDCALL
#define QV_CDECL
#endif

#if defined(_WIN32)
#define QV_EXPORT extern "C" __declspec(dllexport)
#else
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
