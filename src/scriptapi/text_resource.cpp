#include "scriptapi/text_resource.h"

#include "core/runtime.h"
#include "resources/text_resource.h"

namespace dp {

bool loadTextResource(Runtime& rt, const std::string& name, std::string& text) {
    return rt.database && readTextResource(*rt.database, name, /*privateCopy=*/true, text);
}

} // namespace dp
