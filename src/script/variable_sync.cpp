// Moving variable values between the host's texts and the script globals.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "script/script_host.h"

namespace dp {

namespace {

std::string format(const char* pattern, double a) {
    char buffer[64];
    int size = std::snprintf(buffer, sizeof buffer, pattern, a);
    if (size < static_cast<int>(sizeof buffer)) return buffer;
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, a);
    return text;
}

std::string format3(const char* pattern, double a, double b, double c) {
    char buffer[160];
    int size = std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    if (size < static_cast<int>(sizeof buffer)) return buffer;
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, a, b, c);
    return text;
}

// A pulled text replaces the variable's text; the scriplet then pushes it
// back before its next call.
void replaceText(Scriplet& scriplet, ExternVariable& variable, std::string text) {
    variable.valueText = std::move(text);
    variable.changed = true;
    scriplet.dirty = true;
}

// The script type id a variable of `typeName` must have, or a negative
// value when the type does not travel (or is not registered in the engine).
int expectedTypeId(const Scriplet& scriplet, const std::string& typeName) {
    if (typeName == "float") return asTYPEID_FLOAT;
    if (typeName == "enum") return asTYPEID_INT32;
    if (typeName == "vector3") return scriplet.vector3TypeId;
    if (typeName == "color") return scriplet.colorTypeId;
    if (typeName == "string") return scriplet.stringTypeId;
    return -1;
}

void pushValue(ExternVariable& variable, void* address) {
    const std::string& type = variable.typeName;
    const char* text = variable.valueText.c_str();
    if (type == "float") {
        std::sscanf(text, "%f", static_cast<float*>(address));
    } else if (type == "vector3" || type == "color") {
        // x, y, z (or r, g, b) are the first three floats of both records;
        // a colour's alpha stays as it was.
        float* v = static_cast<float*>(address);
        std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
    } else if (type == "string") {
        *static_cast<std::string*>(address) = variable.valueText;
    } else if (type == "enum") {
        // An unknown enumerator joins the map with 0.
        *static_cast<int32_t*>(address) = variable.enumValues[variable.valueText];
    }
}

void pullValue(Scriplet& scriplet, ExternVariable& variable, const void* address) {
    const std::string& type = variable.typeName;
    if (type == "float") {
        float value = *static_cast<const float*>(address);
        float old = 0.0f;
        // A text that is not a number is replaced whatever the value.
        bool readable = std::sscanf(variable.valueText.c_str(), "%f", &old) == 1;
        if (!readable || std::fabs((value - old) / old) > 1e-8f)
            replaceText(scriplet, variable, format("%f", value));
    } else if (type == "vector3") {
        const float* v = static_cast<const float*>(address);
        std::string text = format3("%f %f %f", v[0], v[1], v[2]);
        if (text != variable.valueText) replaceText(scriplet, variable, std::move(text));
    } else if (type == "color") {
        const float* v = static_cast<const float*>(address);
        std::string text = format3("%.3f %.3f %.3f", v[0], v[1], v[2]);
        if (text != variable.valueText) replaceText(scriplet, variable, std::move(text));
    } else if (type == "string") {
        const std::string& value = *static_cast<const std::string*>(address);
        if (value != variable.valueText) replaceText(scriplet, variable, value);
    } else if (type == "enum") {
        int32_t value = *static_cast<const int32_t*>(address);
        for (const auto& [enumerator, enumValue] : variable.enumValues) {
            if (enumValue == value) {
                if (enumerator != variable.valueText) replaceText(scriplet, variable, enumerator);
                break;
            }
        }
    }
}

} // namespace

void syncVariables(Scriplet& scriplet, SyncMode mode) {
    scriplet.dirty = false;
    asIScriptModule* module = scriplet.engine ? scriplet.engine->GetModule("scriplet") : nullptr;
    if (!module) return;
    bool anyUnresolved = false;
    for (ExternVariable& variable : scriplet.variables) {
        if (variable.hostOnly || (mode == SyncMode::Push && !variable.changed) ||
            variable.name == "script_object")
            continue;
        variable.changed = false;
        if (variable.globalId == -1)
            variable.globalId = module->GetGlobalVarIndexByName(variable.name.c_str());
        if (variable.globalId < 0) {
            variable.unresolved = true;
            anyUnresolved = true;
            continue;
        }
        int typeId = 0;
        if (module->GetGlobalVar(static_cast<asUINT>(variable.globalId), nullptr, nullptr, &typeId) < 0)
            continue;
        // A host variable whose type differs from the script global's (a
        // "float" set by the host for a global the script declared as a
        // string, say) is left alone: writing it would corrupt the global.
        int expected = expectedTypeId(scriplet, variable.typeName);
        if (expected < 0 || typeId != expected) continue;
        void* address = module->GetAddressOfGlobalVar(static_cast<asUINT>(variable.globalId));
        if (!address) continue;
        if (mode == SyncMode::Push)
            pushValue(variable, address);
        else
            pullValue(scriplet, variable, address);
    }
    if (!anyUnresolved) return;
    std::erase_if(scriplet.variables, [](const ExternVariable& v) { return v.unresolved; });
}

} // namespace dp
