/*
 * Reads a resource as text by loading it through the database with the text handler and copying
 * the buffer into a string.
 */
#include "resources/text_resource.h"

#include "resources/rz_data_handler.h"
#include "resources/rz_database.h"
#include "resources/rz_smart_pointer.h"

namespace dp {

bool readTextResource(RZDatabase& database, const std::string& name, bool privateCopy, std::string& text) {
    RZDataHandler_Text handler;
    RZSmartPointerTyped<char> handle;
    std::string missing;
    // A load that succeeds but leaves a null buffer still fails.
    if (!database.load(name, handler, handle, privateCopy ? RZDatabase::kLoadPrivate : 0, missing) ||
        !handle.object)
        return false;
    text = handle.object; // up to the first NUL
    return true;
}

} // namespace dp
