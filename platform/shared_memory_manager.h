// The entry points of the host's shared memory manager library, as the Win32 backend calls
// them and as the stand-in library of the tests exports them. They use the host class
// library's register convention: on 32-bit x86 the first three arguments travel in EAX, EDX
// and ECX and the result comes back in EAX; on 64-bit Windows there is only the one convention.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define QV_MM_CALL __attribute__((regparm(3)))
#else
#define QV_MM_CALL
#endif

namespace qv::platform {

inline constexpr const char* kSharedMemoryLibrary = "borlndmm.dll";

using GetMemoryFn = void*(QV_MM_CALL*)(intptr_t size);
using FreeMemoryFn = int32_t(QV_MM_CALL*)(void* block);
using ReallocMemoryFn = void*(QV_MM_CALL*)(void* block, intptr_t size);

}  // namespace qv::platform
