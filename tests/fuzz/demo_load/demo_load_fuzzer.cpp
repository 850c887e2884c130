// Demo::load on arbitrary bytes, then a start and a few frames of whatever
// loaded (no device: only the timeline's own logic runs). Scriplets never
// compile here, except those whose name starts with "ok", so both paths of a
// scene are exercised.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "timeline/demo.h"

namespace dp {
namespace {

class FuzzBackend final : public DemoBackend {
public:
    float now = 0.0f;
    bool readText(const std::string& name, bool, std::string& text) override {
        if (name.empty() || name[0] == 'x')
            return false;
        text = "scriplet";
        return true;
    }
    bool compileScene(const std::string&, const std::string& scene) override { return scene.rfind("ok", 0) == 0; }
    void declareVariable(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void setVariable(const std::string&, const std::string&, const std::string&) override {}
    bool getVariableFloat(const std::string&, const std::string& variable, float& out) override {
        out = variable.size() * 0.25f;
        return true;
    }
    void callEntryPoint(const std::string&, EntryPoint) override {}
    void callFunction(const std::string&, const std::string&) override {}
    void linkSharedVariables(const std::vector<std::string>&) override {}
    float time() const override { return now; }
};

} // namespace
} // namespace dp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dp::Runtime rt;
    dp::FuzzBackend backend;
    dp::Demo demo(rt, backend);
    bool loaded = demo.loadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!loaded)
        return 0;
    demo.start();
    for (float t : {0.0f, 1.5f, 30.0f, -2.0f}) {
        backend.now = t;
        demo.renderFrame();
    }
    return 0;
}
