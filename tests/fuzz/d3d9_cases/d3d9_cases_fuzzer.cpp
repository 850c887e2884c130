// The conformance case reader on arbitrary bytes: it must accept or refuse
// with a message, never crash, and whatever it accepts must be safe to
// replay: vertex lists a whole number of strides long, indices inside the
// vertex list, texel lists the size of their level.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "tools/d3d9replay/case_reader.h"
#include "tools/d3d9replay/expected_failures.h"

using namespace dp::replay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> listed;
    std::string error;
    readExpectedFailures(text, listed, error);

    CaseFile file;
    if (!readCaseFile(text, file, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const Case& c : file.cases)
        for (const Step& s : c.steps) {
            if (s.op == Op::DrawPrimitiveUP || s.op == Op::DrawIndexedPrimitiveUP) {
                if (s.stride == 0 || s.vertices.empty() || s.vertices.size() % s.stride != 0) std::abort();
                const size_t count = s.vertices.size() / s.stride;
                for (uint16_t i : s.indices)
                    if (i >= count) std::abort();
            }
            for (size_t level = 0; level < s.fills.size(); ++level) {
                const TextureFill& f = s.fills[level];
                if (f.kind != FillKind::Texels) continue;
                const UINT h = std::max(1u, s.height >> level), w = std::max(1u, s.width >> level);
                if (f.rows.size() != h) std::abort();
                for (const auto& row : f.rows)
                    if (row.size() != w) std::abort();
            }
        }
    return 0;
}
