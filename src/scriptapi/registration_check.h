#pragma once
// Registration calls report a failure (a declaration the engine rejects) on
// standard error with the declaration, so a typo shows at the first compile
// instead of as a script that silently fails to build.

#include <cstdio>

namespace dp {

inline void checkRegistration(int result, const char* declaration) {
    if (result < 0)
        std::fprintf(stderr, "script interface: cannot register \"%s\" (error %d)\n", declaration, result);
}

} // namespace dp
