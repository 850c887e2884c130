#include "core/runtime.h"
#include "resources/rz_database.h"
#include "scriptapi/text_resource.h"

namespace dp {

bool loadTextResource(Runtime& rt, const std::string& name, std::string& text) {
    if (!rt.database)
        return false;
    RZDataHandler_Text handler;
    RZSmartPointerTyped<char> handle;
    std::string error;
    if (!rt.database->load(name, handler, handle, RZDatabase::kLoadPrivate, error) || !handle.get())
        return false;
    text = handle.get(); // up to the first NUL
    return true;
}

} // namespace dp
