/*
 * Rewrites a scriplet source line by line, in a fixed order for each line: the assertion, the
 * import and extern prefixes, the first @name reference, then trace calls, with the brace depth
 * carried from line to line. Extern statements also fill the variable list. sourceLineOfLine
 * records the source line each output line starts on, so engine positions can be mapped back. The
 * first extern syntax error ends the run.
 */
#include "script/preprocessor.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace dp {

namespace {

constexpr const char* kMissingSemicolon = "Syntax error on extern statement.  Missing semicolon";
constexpr const char* kNoTypeName = "Syntax error on extern statement.  No type/name";
constexpr const char* kBadEnumItem = "Syntax error in extern enum statement";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isIdentifierLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Reads an int the way "%d" does (leading blanks, sign, digits); 0 when
// nothing can be read. Bounded by the view, unlike sscanf on a raw pointer.
int32_t readInt(std::string_view text) {
    std::string copy(text);
    int value = 0;
    if (std::sscanf(copy.c_str(), "%d", &value) != 1) return 0;
    return value;
}

std::string defaultValueFor(const std::string& typeName) {
    if (typeName == "vector3") return "0 0 0";
    if (typeName == "color") return "0 0 0 0";
    if (typeName == "string") return "";
    return "0";
}

// "testDebug(<args>,"<name>",<line>);\r\n" for a line holding an assertion,
// or false when the line is to stay as it is.
bool rewriteAssertion(std::string& line, const std::string& quotedName, int32_t lineNumber) {
    static constexpr std::string_view kAssert = "RZ_ASSERT(";
    size_t at = line.find(kAssert);
    // Only an assertion after the first column, and not commented out with //.
    if (at == std::string::npos || at == 0 || line[at - 1] == '/') return false;
    size_t argsBegin = at + kAssert.size();
    size_t close = line.rfind(')');
    // Without a ")" after the "(" there are no arguments to take: the line
    // stays, and the build reports it.
    if (close == std::string::npos || close < argsBegin) return false;
    std::string out = "testDebug(";
    out.append(line, argsBegin, close - argsBegin);
    out += ",\"";
    out += quotedName;
    out += "\",";
    out += std::to_string(lineNumber);
    out += ");\r\n";
    line = std::move(out);
    return false;
}

// Rewrites an extern statement (the line without its "extern " prefix) and
// appends its variable. Returns the error message, or null.
const char* rewriteExtern(std::string& line, bool imported, std::vector<ExternVariable>& variables) {
    std::string_view rest = std::string_view(line).substr(7);
    size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return kMissingSemicolon;
    std::string_view statement = rest.substr(0, semicolon);

    ExternVariable variable;
    if (startsWith(statement, "global ")) {
        statement.remove_prefix(7);
        variable.exported = true;
    }
    size_t equals = statement.find('=');
    std::string_view declaration = statement.substr(0, equals);
    // The type is the text before the first blank and the name is the rest, less one trailing
    // blank. "extern global float speed = 2.5f;" gives an exported float named speed with value
    // text "2.5", and the line "float speed ;".
    size_t blank = declaration.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= declaration.size()) return kNoTypeName;
    variable.typeName = std::string(declaration.substr(0, blank));
    variable.name = std::string(declaration.substr(blank + 1));
    if (!variable.name.empty() && variable.name.back() == ' ') variable.name.pop_back();

    if (equals == std::string_view::npos) {
        variable.valueText = defaultValueFor(variable.typeName);
    } else {
        std::string_view value = statement.substr(equals + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        variable.valueText = std::string(value);
    }
    // Float literals are written 2.5f; the text keeps the number only.
    if (!variable.valueText.empty() && variable.valueText.back() == 'f') variable.valueText.pop_back();
    variable.imported = imported;

    // Items are name:value pairs separated by commas. The map keeps them all, the value text is
    // the last item's name, and the script sees a plain int: "enum mode = a:1,b:2" gives {a:1,
    // b:2}, the value text "b" and the line "int mode;". An item without ":" fails the statement.
    if (variable.typeName == "enum") {
        std::string_view items = variable.valueText;
        std::string lastEnumerator;
        while (true) {
            size_t comma = items.find(',');
            std::string_view item = items.substr(0, comma);
            size_t colon = item.find(':');
            if (colon == std::string_view::npos) return kBadEnumItem;
            lastEnumerator = std::string(item.substr(0, colon));
            variable.enumValues[lastEnumerator] = readInt(item.substr(colon + 1));
            if (comma == std::string_view::npos) break;
            items.remove_prefix(comma + 1);
        }
        variable.valueText = lastEnumerator;
        line = "int " + variable.name + ";";
    } else {
        // The initializer stays only in the variable's value text. The rewritten line ends at ";"
        // without its line break, so the next source line joins it in the output.
        line = std::string(declaration) + ";";
    }
    variables.push_back(std::move(variable));
    return nullptr;
}

void expandNameReference(std::string& line, const std::string& quotedName) {
    // Only the first "@" of a line is expanded, and the name stops at the first character that is
    // not a letter or underscore, digits included. In scriplet "demo", "f(@render)" becomes
    // f("demo","render").
    size_t at = line.find('@');
    if (at == std::string::npos) return;
    size_t end = at + 1;
    while (end < line.size() && isIdentifierLetter(line[end]))
        ++end;
    std::string replacement = "\"" + quotedName + "\",\"";
    replacement.append(line, at + 1, end - at - 1);
    replacement += "\"";
    line.replace(at, end - at, replacement);
}

void insertTraceCalls(std::string& line, const std::string& quotedName, int32_t lineNumber,
                      int32_t& braceDepth) {
    // At most one "}" and one "{" per line are counted. A "}" that brings the depth to 0 gets
    // traceScriptEnd instead of a line trace, and lines outside any block get no trace.
    bool reachedZero = false;
    if (line.find('}') != std::string::npos) {
        --braceDepth;
        if (braceDepth == 0) {
            line.insert(0, "traceScriptEnd();  ");
            reachedZero = true;
        }
    }
    if (!reachedZero && braceDepth != 0) line.insert(0, "traceScript(" + std::to_string(lineNumber) + ");  ");
    // A "{" opened at depth 0 gets the init call appended in place of its line break: "void
    // render() {\r\n" becomes "void render() {traceScriptInit(\"demo\");\n", so the output still
    // has one line for this source line.
    if (line.find('{') != std::string::npos) {
        if (braceDepth == 0) {
            // The line break (CR LF, or LF alone) gives way to the init call;
            // nothing else of the line is lost.
            size_t cut = line.size();
            if (cut > 0 && line[cut - 1] == '\n') {
                --cut;
                if (cut > 0 && line[cut - 1] == '\r') --cut;
            }
            line.erase(cut);
            line += "traceScriptInit(\"" + quotedName + "\");\n";
        }
        ++braceDepth;
    }
}

} // namespace

std::string quotedScriptLiteral(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Names with a directory part hold backslashes; escaped, the literal's
        // value is the name itself.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

bool preprocessSource(const std::string& source, const std::string& scripletName,
                      const PreprocessOptions& options, PreprocessOutput& output, std::string& errorText) {
    const std::string quotedName = quotedScriptLiteral(scripletName);
    output.text.clear();
    output.text.reserve(source.size() + source.size() / 8);
    output.variables.clear();
    output.sourceLineOfLine.assign(1, 1);

    int32_t lineNumber = 1;
    int32_t braceDepth = 0;
    size_t start = 0;
    std::string line;
    while (true) {
        size_t newline = source.find('\n', start);
        bool last = newline == std::string::npos;
        size_t end = last ? source.size() : newline + 1;
        line.assign(source, start, end - start);

        // Assertions are rewritten first. Any line starting with "import " loses that prefix,
        // extern or not, and an extern behind it is marked imported.
        if (options.assertsEnabled) rewriteAssertion(line, quotedName, lineNumber);
        bool imported = false;
        if (startsWith(line, "import ")) {
            line.erase(0, 7);
            imported = true;
        }
        if (startsWith(line, "extern ")) {
            if (const char* error = rewriteExtern(line, imported, output.variables)) {
                errorText = error;
                return true;
            }
        }
        expandNameReference(line, quotedName);
        if (options.traceEnabled) insertTraceCalls(line, quotedName, lineNumber, braceDepth);

        output.text += line;
        if (!line.empty() && line.back() == '\n') output.sourceLineOfLine.push_back(lineNumber + 1);
        if (last) break;
        start = end;
        ++lineNumber;
    }
    return false;
}

bool preprocessScriplet(std::vector<ExternVariable>& variables, std::string& errorText,
                        const ScriptHost& host, const std::string& name, std::string& source) {
    PreprocessOptions options;
    options.assertsEnabled = host.assertsEnabled;
    options.traceEnabled = host.traceEnabled;
    PreprocessOutput output;
    if (preprocessSource(source, name, options, output, errorText)) return true;
    source = std::move(output.text);
    variables = std::move(output.variables);
    return false;
}

} // namespace dp
