#pragma once
// Keeps the GL driver modules loaded until the process ends. Everything
// that makes a GL context (the device, the setup dialog) calls this once the
// context exists: unloading the driver when the last context goes (and
// loading it again for the next) is slow, and allocations it keeps would lose
// their module names, which the leak checker's suppressions of driver-owned
// memory rely on.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace dp {

inline void pinDriverModules() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") ||
                         std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace dp
