/*
 * Builds the source without initialising globals, so no script code runs, and passes it only when
 * it builds and has the render entry point; the compiler messages are kept either way.
 */
#include "script/script_check.h"

#include "script/compile_internal.h"

namespace dp {

ScripletCheck checkScriplet(ScriptHost& host, const std::string& name, const char* source) {
    ScripletCheck check;
    BuildOutcome outcome = buildScriplet(host, name, source, /*initialiseGlobals=*/false);
    check.messages = outcome.messages;
    if (!outcome.built) {
        check.report = outcome.errorText;
        return check;
    }
    if (!outcome.module->GetFunctionByDecl(entryPointDeclaration(EntryPoint::Render))) {
        check.report = "No render() function";
        return check;
    }
    check.ok = true;
    return check;
}

} // namespace dp
