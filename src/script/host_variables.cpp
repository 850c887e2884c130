// The host's side of the shared variables: reading and writing them by
// scriplet and name, and linking exported values to imports.

#include <cstdio>

#include "script/script_host.h"

namespace dp {

namespace {

// Linear search that returns the first match, or null. The pointer stays valid only until the
// vector grows.
ExternVariable* findVariable(std::vector<ExternVariable>& variables, const std::string& name) {
    for (ExternVariable& variable : variables)
        if (variable.name == name) return &variable;
    return nullptr;
}

// The type is always "float" and the entry is marked changed, whatever the value text is. The
// returned reference is valid until the next push_back.
ExternVariable& appendFloat(std::vector<ExternVariable>& variables, const std::string& name,
                            const std::string& valueText) {
    ExternVariable variable;
    variable.name = name;
    variable.typeName = "float";
    variable.valueText = valueText;
    variable.changed = true;
    variables.push_back(std::move(variable));
    return variables.back();
}

} // namespace

bool getVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                 std::string& value) {
    // A compiled scriplet's variables take precedence; pending values are consulted only when no
    // scriplet has that name. The result is false when neither has the variable.
    std::vector<ExternVariable>* variables = nullptr;
    if (Scriplet* scriplet = host.find(scripletName)) {
        variables = &scriplet->variables;
    } else {
        auto pending = host.pending.find(scripletName);
        if (pending == host.pending.end()) return false;
        variables = &pending->second;
    }
    ExternVariable* variable = findVariable(*variables, variableName);
    if (!variable) return false;
    value = variable->valueText;
    return true;
}

bool getVariableFloat(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                      float& value) {
    std::string text;
    if (!getVariable(host, scripletName, variableName, text)) return false;
    // When the text does not start with a number, sscanf assigns nothing and value keeps what the
    // caller passed in.
    std::sscanf(text.c_str(), "%f", &value);
    return true;
}

void setVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                 const std::string& valueText) {
    if (Scriplet* scriplet = host.find(scripletName)) {
        // Marking both the variable and the scriplet tells the next push what to send.
        if (ExternVariable* variable = findVariable(scriplet->variables, variableName)) {
            variable->valueText = valueText;
            variable->changed = true;
            scriplet->dirty = true;
        } else {
            // Pushed with the next push that happens; dropped then if the
            // script has no global of that name.
            appendFloat(scriplet->variables, variableName, valueText);
        }
        return;
    }
    // operator[] creates an empty pending list the first time, so values set before compilation
    // wait there for mergePending.
    std::vector<ExternVariable>& pending = host.pending[scripletName];
    if (ExternVariable* variable = findVariable(pending, variableName)) {
        variable->valueText = valueText;
        variable->changed = true;
    } else {
        appendFloat(pending, variableName, valueText);
    }
}

void declareVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                     const std::string& typeName, const std::string& valueText) {
    if (Scriplet* scriplet = host.find(scripletName)) {
        // A declared variable the script already has only gets its text replaced; an unknown one
        // is added with the given type and flagged hostOnly.
        if (ExternVariable* variable = findVariable(scriplet->variables, variableName)) {
            // Not marked changed: a variable the script declares keeps the
            // script's value, which the next pull writes back over the text.
            variable->valueText = valueText;
        } else {
            ExternVariable added;
            added.name = variableName;
            added.typeName = typeName;
            added.valueText = valueText;
            added.hostOnly = true;
            scriplet->variables.push_back(std::move(added));
        }
        return;
    }
    std::vector<ExternVariable>& pending = host.pending[scripletName];
    // On the pending side, an existing entry becomes changed and hostOnly; a new one goes through
    // appendFloat and is typed "float".
    if (ExternVariable* variable = findVariable(pending, variableName)) {
        variable->valueText = valueText;
        variable->changed = true;
        variable->hostOnly = true;
    } else {
        appendFloat(pending, variableName, valueText);
    }
}

void linkSharedVariables(ScriptHost& host, const std::vector<std::string>& scripletNames) {
    // If several listed scriplets export the same name, the last one in scripletNames wins,
    // because map assignment overwrites.
    std::map<std::string, const ExternVariable*> exported;
    std::map<std::string, std::vector<ExternVariable*>> imported;
    for (const std::string& name : scripletNames) {
        Scriplet* scriplet = host.find(name);
        if (!scriplet) continue;
        for (ExternVariable& variable : scriplet->variables) {
            if (variable.exported) {
                exported[variable.name] = &variable;
            } else if (variable.imported) {
                imported[variable.name].push_back(&variable);
                // Every scriplet with an import is marked dirty, even when nothing exports that
                // name.
                scriplet->dirty = true;
            }
        }
    }
    // Example: A exports "speed" with "2.5", and B and C import it; both imports become "2.5" and
    // are marked changed.
    for (const auto& [name, source] : exported) {
        auto importers = imported.find(name);
        if (importers == imported.end()) continue;
        for (ExternVariable* variable : importers->second) {
            variable->valueText = source->valueText;
            variable->changed = true;
        }
    }
}

} // namespace dp
