// Feeds arbitrary bytes to the scriplet preprocessor and the nesting check
// that runs before every build. The first byte picks the switches, the bytes
// up to the first line feed are the scriplet name, the rest is the source.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/preprocessor.h"
#include "script/source_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PreprocessOptions options;
    options.assertsEnabled = (data[0] & 1) != 0;
    options.traceEnabled = (data[0] & 2) != 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t newline = rest.find('\n');
    std::string name = newline == std::string::npos ? std::string() : rest.substr(0, newline);
    std::string source = newline == std::string::npos ? rest : rest.substr(newline + 1);

    PreprocessOutput output;
    std::string error;
    if (preprocessSource(source, name, options, output, error)) {
        if (error.empty()) std::abort(); // a failure always says why
        return 0;
    }
    // Every output line maps back into the source.
    for (int32_t line : output.sourceLineOfLine)
        if (line < 1) std::abort();
    SourceLimitFault fault = checkSourceLimits(output.text);
    if (fault.found && (fault.row < 1 || fault.message.empty())) std::abort();
    return 0;
}
