// Billboard batches, trails and screen lines on the trace device, driven by
// arbitrary bytes taken as ints and floats (NaN, infinities and huge values
// included): nothing may crash, hang or read out of bounds.
#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/trails.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9line.h"
#include "scene/camera_state.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Cursor over the fuzz bytes. next<T> copies sizeof(T) bytes with memcpy, so unaligned input is
// fine. When fewer than sizeof(T) bytes remain it returns a zero T and moves at to size, so more()
// turns false and every later read is zero. Example: size 10, at 8, next<float> needs 12 > 10, so
// it gives 0.0f and at becomes 10.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    template <class T> T next() {
        T v{};
        if (at + sizeof(T) <= size) {
            std::memcpy(&v, data + at, sizeof(T));
            at += sizeof(T);
        } else {
            at = size;
        }
        return v;
    }
    float f() { return next<float>(); }
    // Each v3() always consumes three floats. Which one lands in x, y or z is left to the
    // compiler, since the order in which constructor arguments are evaluated is unspecified.
    D3DXVECTOR3 v3() { return D3DXVECTOR3(f(), f(), f()); }
    bool more() const { return at < size; }
};

// One device for the whole process, built on first use and kept across inputs. Strict rules are
// off so that odd calls go through, and recording is off so the log does not grow from run to run.
dp::TraceDevice* sharedDevice() {
    static dp::TraceDevice* device = [] {
        dp::TraceDevice* d = dp::createTraceDevice(64, 64);
        d->setStrictRules(false);
        d->log().setRecording(false);
        return d;
    }();
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dp::TraceDevice* device = sharedDevice();
    dp::Runtime rt;
    rt.device = device;
    Reader in{data, size};
    dp::CameraState& camera = rt.get<dp::CameraState>();
    // The camera takes 9 + 16 + 16 = 41 floats (164 bytes) before the primitive limit is read.
    camera.cameraEye = in.v3();
    camera.cameraTarget = in.v3();
    camera.cameraUp = in.v3();
    for (int i = 0; i < 16; ++i)
        camera.cameraView.m[i / 4][i % 4] = in.f();
    for (int i = 0; i < 16; ++i)
        camera.cameraProjection.m[i / 4][i % 4] = in.f();
    // The uint16 plus one gives 1..65536, so the limit is never zero.
    device->caps().MaxPrimitiveCount = 1 + in.next<uint16_t>();

    dp::Trails trails;
    ID3DXLine* line = nullptr;
    D3DXCreateLine(device, &line);
    int steps = 0;
    // At most 64 operations per input. The low byte picks one of five, mod 5.
    while (in.more() && steps++ < 64) {
        switch (in.next<uint8_t>() % 5) {
        case 0: {
            // Both the position list and the extra list take 0..255 floats each.
            const size_t n = in.next<uint8_t>();
            std::vector<float> floats(n), extra(in.next<uint8_t>());
            for (float& v : floats)
                v = in.f();
            for (float& v : extra)
                v = in.f();
            const uint8_t mode = in.next<uint8_t>();
            dp::BillboardBatch batch(floats, in.f());
            batch.sort = mode & 1;
            if (mode & 2) batch.angles = extra;
            // The int32 is read only when neither bit 2 nor bit 3 of mode is set, so those bits
            // change how many bytes this step consumes.
            batch.atlasKind = (mode & 4) ? 4 : (mode & 8) ? 9 : in.next<int32_t>();
            batch.selectors = extra;
            dp::drawBillboards(rt, batch);
            break;
        }
        case 1: {
            // % keeps the sign of the int32, so index ranges over -69999..69999 and points over
            // -299..299 below.
            const int32_t index = in.next<int32_t>() % 70000;
            const float time = in.f();
            const D3DXVECTOR3 p = in.v3();
            dp::registerTimePositionSizeFactor(trails, index, time, p, in.f());
            break;
        }
        case 2: {
            dp::setTrailMotion(trails, in.v3(), in.f());
            const float width = in.f(), now = in.f();
            const int32_t points = in.next<int32_t>() % 300;
            dp::drawTrails(rt, trails, width, now, points, in.f());
            break;
        }
        case 3: {
            const D3DXVECTOR3 a = in.v3(), b = in.v3();
            const D3DXCOLOR colour(in.f(), in.f(), in.f(), in.f());
            dp::drawScreenLine(rt, line, a, b, colour, in.next<int32_t>() % 64);
            break;
        }
        default: {
            const D3DXVECTOR3 a = in.v3(), b = in.v3();
            dp::draw3DLine(rt, a, b, in.f());
            const D3DXVECTOR3 r0 = in.v3(), re = in.v3(), t0 = in.v3(), te = in.v3();
            dp::drawCustomBillboard(rt, a, in.f(), r0, re, t0, te);
            break;
        }
        }
    }
    // D3DXCreateLine can leave line null. The null is still handed to drawScreenLine, and only a
    // created line is released.
    if (line) line->Release();
    return 0;
}
