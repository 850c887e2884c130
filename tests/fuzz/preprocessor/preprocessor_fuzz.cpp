// Feeds arbitrary bytes to the scriplet preprocessor, the nesting check
// that runs before every build, and the 2.0-era rewrites that run after a
// failed one (with errors placed by the input). The first byte picks the switches, the bytes
// up to the first line feed are the scriplet name, the rest is the source.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/legacy_syntax.h"
#include "script/preprocessor.h"
#include "script/source_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    dp::PreprocessOptions options;
    options.assertsEnabled = (data[0] & 1) != 0;
    options.traceEnabled = (data[0] & 2) != 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t newline = rest.find('\n');
    std::string name = newline == std::string::npos ? std::string() : rest.substr(0, newline);
    std::string source = newline == std::string::npos ? rest : rest.substr(newline + 1);

    dp::PreprocessOutput output;
    std::string error;
    if (dp::preprocessSource(source, name, options, output, error)) {
        if (error.empty()) std::abort(); // a failure always says why
        return 0;
    }
    // Every output line maps back into the source.
    for (int32_t line : output.sourceLineOfLine)
        if (line < 1) std::abort();
    dp::SourceLimitFault fault = dp::checkSourceLimits(output.text);
    if (fault.found && (fault.row < 1 || fault.message.empty())) std::abort();

    // Errors wherever the first source bytes say, of both kinds the
    // rewrites answer; rewriting must stay inside the text and keep its lines.
    std::vector<dp::BuildError> errors;
    for (size_t i = 0; i + 1 < source.size() && i < 8; i += 2) {
        int row = static_cast<unsigned char>(source[i]) % 16;
        int column = static_cast<unsigned char>(source[i + 1]);
        errors.push_back({row, column,
                          "Can't find unambiguous implicit conversion to make both expressions have the same type"});
    }
    for (const char* word : {"class", "cast", "null"})
        errors.push_back({1, 1, std::string("Instead found reserved keyword '") + word + "'"});
    std::string text = output.text;
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    dp::rewriteLegacySyntax(text, errors, {"null"});
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) != lines) std::abort();
    return 0;
}
