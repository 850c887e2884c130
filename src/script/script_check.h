#pragma once
// Compiling a source only to report on it (the player's --check): nothing is
// registered, no script code runs.

#include <string>
#include <vector>

namespace dp {

class ScriptHost;

struct ScripletCheck {
    bool ok = false;
    // What compileScriplet would put in its errorText: the preprocessor's
    // message, or "Syntax error in script\n" and the report with the quoted
    // line and caret, or "No render() function". Empty when ok.
    std::string report;
    // Every compiler message, warnings included, each as
    // "section (row, col) : Kind : text\n".
    std::vector<std::string> messages;
};

ScripletCheck checkScriplet(ScriptHost& host, const std::string& name, const char* source);

} // namespace dp
