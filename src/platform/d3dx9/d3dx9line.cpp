// The line object: geometry built on the CPU as pre-transformed triangles,
// drawn with DrawPrimitiveUP between a Begin that saves every state it
// changes and an End that puts them back.
#include "platform/d3dx9/d3dx9line.h"
#include "platform/d3d9/ref_counted.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct LineVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// Seven 4-byte fields make 28 bytes, the stride that build passes to DrawPrimitiveUP; the field
// order must stay position, colour, texture coordinate to match kLineFvf.
static_assert(sizeof(LineVertex) == 28);
// Pre-transformed positions are screen pixels with rhw 1, so no transforms or viewport maths touch
// the line.
constexpr DWORD kLineFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// With all 32 bits set, usePattern binds no texture and draws the line solid.
constexpr DWORD kSolidPattern = 0xFFFFFFFFu;
// Segments per DrawPrimitiveUP call (10 triangles each at most), so that no
// call exceeds any device's primitive limit and memory stays bounded.
constexpr size_t kSegmentsPerCall = 4096;

// save, apply and restore index this table by position, so apply's value table must list its
// values in this same order.
constexpr D3DRENDERSTATETYPE kRenderStates[] = {
    D3DRS_ZENABLE,       D3DRS_ZWRITEENABLE, D3DRS_CULLMODE,        D3DRS_FILLMODE,
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,       D3DRS_BLENDOP,
    D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_ALPHATESTENABLE, D3DRS_FOGENABLE,
};
constexpr D3DTEXTURESTAGESTATETYPE kStage0States[] = {
    D3DTSS_COLOROP,  D3DTSS_COLORARG1, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS,
};
constexpr D3DTEXTURESTAGESTATETYPE kStage1States[] = {D3DTSS_COLOROP, D3DTSS_ALPHAOP};
constexpr D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER,
                                                  D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};

// Compile-time element count, used both to size SavedState's arrays and to bound the save and
// restore loops.
constexpr size_t countOf(const auto& array) { return sizeof(array) / sizeof(array[0]); }

// Everything Begin changes, as it was.
struct SavedState {
    DWORD render[countOf(kRenderStates)] = {};
    DWORD stage0[countOf(kStage0States)] = {};
    DWORD stage1[countOf(kStage1States)] = {};
    DWORD sampler[countOf(kSamplerStates)] = {};
    // The Get calls in save return references; restore hands them back to the device and then
    // releases them.
    IDirect3DBaseTexture9* texture = nullptr;
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

// Clearing after release lets restore run again without releasing the same object twice.
template <class T> void releaseAndClear(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

bool finite(const D3DXVECTOR2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

class Line final : public dp::RefCounted<ID3DXLine> {
public:
    // The line holds its own device reference for its whole life; the destructor releases it.
    explicit Line(IDirect3DDevice9* device) : device_(device) { device_->AddRef(); }


    // The caller receives an added reference and must release it.
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device)
            return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

    // A second Begin fails instead of running save again, which would overwrite saved_ with this
    // object's own states and lose the caller's.
    HRESULT Begin() override {
        if (begun_)
            return D3DERR_INVALIDCALL;
        save();
        apply();
        begun_ = true;
        return D3D_OK;
    }

    HRESULT End() override {
        if (!begun_)
            return D3DERR_INVALIDCALL;
        restore();
        begun_ = false;
        return D3D_OK;
    }

    // Null points with a count of zero is accepted. Fewer than two points, or a width that is not
    // positive or not finite, draws nothing but still succeeds. Called outside Begin and End, Draw
    // brackets itself with them so the device states come back afterwards.
    HRESULT Draw(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) override {
        if (!points && count > 0)
            return D3DERR_INVALIDCALL;
        if (count < 2 || !(width_ > 0.0f) || !std::isfinite(width_))
            return D3D_OK;
        const bool wrap = !begun_;
        if (wrap)
            Begin();
        else
            usePattern(); // the pattern may have changed since Begin
        build(points, count, colour);
        if (wrap)
            End();
        return D3D_OK;
    }

    HRESULT SetPattern(DWORD pattern) override {
        pattern_ = pattern;
        return D3D_OK;
    }
    DWORD GetPattern() override { return pattern_; }
    // Stored unchecked; build falls back to 1 for a scale that is not positive or not finite.
    HRESULT SetPatternScale(float scale) override {
        patternScale_ = scale;
        return D3D_OK;
    }
    float GetPatternScale() override { return patternScale_; }
    HRESULT SetWidth(float width) override {
        width_ = width;
        return D3D_OK;
    }
    float GetWidth() override { return width_; }
    HRESULT SetAntialias(BOOL antialias) override {
        antialias_ = antialias;
        return D3D_OK;
    }
    BOOL GetAntialias() override { return antialias_; }
    HRESULT SetGLLines(BOOL glLines) override {
        glLines_ = glLines;
        return D3D_OK;
    }
    BOOL GetGLLines() override { return glLines_; }
    // Nothing to release here: the pattern texture is in D3DPOOL_MANAGED, and the vertices live in
    // system memory.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    // Destroyed between Begin and End, the line puts the caller's states back first.
    ~Line() {
        if (begun_)
            restore();
        releaseAndClear(patternTexture_);
        device_->Release();
    }

    void save() {
        for (size_t i = 0; i < countOf(kRenderStates); ++i)
            device_->GetRenderState(kRenderStates[i], &saved_.render[i]);
        for (size_t i = 0; i < countOf(kStage0States); ++i)
            device_->GetTextureStageState(0, kStage0States[i], &saved_.stage0[i]);
        for (size_t i = 0; i < countOf(kStage1States); ++i)
            device_->GetTextureStageState(1, kStage1States[i], &saved_.stage1[i]);
        for (size_t i = 0; i < countOf(kSamplerStates); ++i)
            device_->GetSamplerState(0, kSamplerStates[i], &saved_.sampler[i]);
        device_->GetTexture(0, &saved_.texture);
        device_->GetFVF(&saved_.fvf);
        device_->GetVertexDeclaration(&saved_.declaration);
        device_->GetVertexShader(&saved_.vertexShader);
        device_->GetPixelShader(&saved_.pixelShader);
    }

    // In kRenderStates order: no depth test or depth writes, no culling, solid fill, source-alpha
    // blending, no separate alpha blend, and no alpha test or fog.
    void apply() {
        const DWORD render[] = {D3DZB_FALSE, FALSE, D3DCULL_NONE, D3DFILL_SOLID, TRUE, D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, FALSE, FALSE, FALSE};
        static_assert(countOf(render) == countOf(kRenderStates));
        for (size_t i = 0; i < countOf(kRenderStates); ++i)
            device_->SetRenderState(kRenderStates[i], render[i]);
        // Stage 0 colour is the vertex colour alone; stage 1 is disabled so the cascade ends after
        // stage 0.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // Wrap addressing makes u past 1 repeat the pattern, and point filtering keeps each bit's
        // texel sharp.
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Fixed-function pipeline; the FVF has to describe LineVertex.
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetFVF(kLineFvf);
        usePattern();
    }

    // Stage 0 alpha: the vertex alpha, times the pattern texture's when the
    // pattern is not solid.
    void usePattern() {
        // A solid pattern never creates the texture. If creating or filling it fails, the line is
        // drawn solid.
        const bool patterned = pattern_ != kSolidPattern && preparePatternTexture();
        device_->SetTexture(0, patterned ? patternTexture_ : nullptr);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, patterned ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, patterned ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    void restore() {
        for (size_t i = 0; i < countOf(kRenderStates); ++i)
            device_->SetRenderState(kRenderStates[i], saved_.render[i]);
        for (size_t i = 0; i < countOf(kStage0States); ++i)
            device_->SetTextureStageState(0, kStage0States[i], saved_.stage0[i]);
        for (size_t i = 0; i < countOf(kStage1States); ++i)
            device_->SetTextureStageState(1, kStage1States[i], saved_.stage1[i]);
        for (size_t i = 0; i < countOf(kSamplerStates); ++i)
            device_->SetSamplerState(0, kSamplerStates[i], saved_.sampler[i]);
        device_->SetTexture(0, saved_.texture);
        // A non-zero saved FVF, or no saved declaration, is put back with SetFVF. Only with FVF 0
        // and a declaration present is the declaration reinstated.
        if (saved_.fvf != 0 || !saved_.declaration)
            device_->SetFVF(saved_.fvf);
        else
            device_->SetVertexDeclaration(saved_.declaration);
        device_->SetVertexShader(saved_.vertexShader);
        device_->SetPixelShader(saved_.pixelShader);
        // These release the references that save obtained.
        releaseAndClear(saved_.texture);
        releaseAndClear(saved_.declaration);
        releaseAndClear(saved_.vertexShader);
        releaseAndClear(saved_.pixelShader);
    }

    // The 32 x 1 mask of the current pattern: bit k opaque or transparent
    // white. Made on first use, rewritten when the pattern changes.
    bool preparePatternTexture() {
        // Created once: 32 texels wide, one row, one level, in the managed pool.
        if (!patternTexture_ &&
            FAILED(device_->CreateTexture(32, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &patternTexture_, nullptr)))
            return false;
        // The texture is refilled only when the pattern differs from the one it already holds.
        if (patternTexture_ && texturePattern_ == pattern_ && textureFilled_)
            return true;
        D3DLOCKED_RECT locked{};
        if (FAILED(patternTexture_->LockRect(0, &locked, nullptr, 0)))
            return false;
        // A single row, so the row pitch never matters and the 32 texels are read as contiguous.
        auto* texels = static_cast<uint32_t*>(locked.pBits);
        for (int k = 0; k < 32; ++k)
            texels[k] = (pattern_ >> k) & 1u ? 0xFFFFFFFFu : 0x00FFFFFFu;
        patternTexture_->UnlockRect(0);
        texturePattern_ = pattern_;
        textureFilled_ = true;
        return true;
    }

    void build(const D3DXVECTOR2* points, DWORD count, D3DCOLOR colour) {
        const float half = width_ * 0.5f;
        // One pattern repeat covers 32 × scale pixels. With scale 2 the period is 64, so a point
        // 96 pixels along has u 1.5, which wraps to texel 16.
        const float scale = patternScale_ > 0.0f && std::isfinite(patternScale_) ? patternScale_ : 1.0f;
        const float period = 32.0f * scale;
        // Same RGB at alpha 0, used for the outer edge of the antialiasing feather.
        const D3DCOLOR clear = colour & 0x00FFFFFFu;
        std::vector<LineVertex>& out = vertices_;
        out.clear();
        size_t segments = 0;
        // Carried across segments so the pattern runs on through joints. Skipped segments do not
        // advance it.
        double along = 0.0; // pixels from the strip's start, for the pattern

        // v 0.5 samples the middle of the single texel row.
        auto vertex = [](D3DXVECTOR2 p, D3DCOLOR c, double distance, float repeat) {
            return LineVertex{p.x, p.y, 0.0f, 1.0f, c, float(distance / repeat), 0.5f};
        };
        // Every three vertices make one triangle.
        auto flush = [&] {
            if (!out.empty())
                device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(out.size() / 3), out.data(), sizeof(LineVertex));
            out.clear();
            segments = 0;
        };

        // n points give n − 1 segments; one with a non-finite end is dropped and the next pair
        // starts fresh.
        for (DWORD i = 0; i + 1 < count; ++i) {
            const D3DXVECTOR2 a = points[i], b = points[i + 1];
            if (!finite(a) || !finite(b))
                continue;
            const D3DXVECTOR2 d(b.x - a.x, b.y - a.y);
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            // A zero-length or overflowing segment has no direction, so it is skipped.
            if (!(length > 0.0f) || !std::isfinite(length))
                continue;
            // The normal is the direction turned a quarter turn, so it points across the line.
            const D3DXVECTOR2 dir(d.x / length, d.y / length), normal(-dir.y, dir.x);
            const double start = along, end = along + length;
            along = end;
            // Without antialiasing the quad is exactly the segment's; with it,
            // the full-alpha core is inset by half a pixel and a band out to
            // half a pixel beyond the quad fades to alpha 0, so the coverage
            // stays `width` and pixel rows one past the feather are untouched.
            const float inset = antialias_ ? std::min(0.5f, length * 0.5f) : 0.0f;
            // Width 3 gives a core half-width of 1.0 and a feather out to 2.0, a fade centred on
            // the true edge at 1.5. Width 0.8 has no core and only the feather.
            const float coreHalf = antialias_ ? std::max(half - 0.5f, 0.0f) : half;
            // Corners run a−s, b−s, b+s, a+s around the quad. u moves with endShift so the pattern
            // stays tied to distance. The lambda fails if any corner overflows, for example with a
            // huge width.
            auto corners = [&](float endShift, float sideHalf, D3DCOLOR c, LineVertex (&q)[4]) {
                const D3DXVECTOR2 s(normal.x * sideHalf, normal.y * sideHalf);
                const D3DXVECTOR2 a2(a.x - dir.x * endShift, a.y - dir.y * endShift);
                const D3DXVECTOR2 b2(b.x + dir.x * endShift, b.y + dir.y * endShift);
                q[0] = vertex({a2.x - s.x, a2.y - s.y}, c, start - endShift, period);
                q[1] = vertex({b2.x - s.x, b2.y - s.y}, c, end + endShift, period);
                q[2] = vertex({b2.x + s.x, b2.y + s.y}, c, end + endShift, period);
                q[3] = vertex({a2.x + s.x, a2.y + s.y}, c, start - endShift, period);
                for (const LineVertex& v : q)
                    if (!std::isfinite(v.x) || !std::isfinite(v.y))
                        return false;
                return true;
            };
            LineVertex inner[4], outer[4];
            // A segment whose quad overflows is dropped whole, so no half-built geometry is
            // emitted.
            if (!corners(-inset, coreHalf, colour, inner))
                continue;
            if (antialias_ && !corners(0.5f, half + 0.5f, clear, outer))
                continue;
            // Core quad as triangles 0-1-2 and 0-2-3; culling is off, so winding does not matter.
            out.insert(out.end(), {inner[0], inner[1], inner[2], inner[0], inner[2], inner[3]});
            if (antialias_) {
                // One band quad per edge k→n between the core and the outer ring. Six core and 24
                // band vertices give 30, the ten triangles per segment that kSegmentsPerCall
                // allows for.
                for (int k = 0; k < 4; ++k) {
                    const int n = (k + 1) % 4;
                    out.insert(out.end(), {inner[k], outer[k], outer[n], inner[k], outer[n], inner[n]});
                }
            }
            // 4096 segments of at most ten triangles each keep one call at or below 40960
            // triangles.
            if (++segments == kSegmentsPerCall)
                flush();
        }
        // Draws whatever is left; an empty buffer issues no call.
        flush();
    }

    IDirect3DDevice9* device_;
    bool begun_ = false;
    SavedState saved_;
    float width_ = 1.0f;
    BOOL antialias_ = FALSE;
    DWORD pattern_ = kSolidPattern;
    float patternScale_ = 1.0f;
    BOOL glLines_ = FALSE;
    IDirect3DTexture9* patternTexture_ = nullptr;
    // Records which pattern the texture holds; textureFilled_ tells a never-filled texture apart
    // from pattern 0.
    DWORD texturePattern_ = 0;
    bool textureFilled_ = false;
    std::vector<LineVertex> vertices_; // kept between draws to save allocations
};

} // namespace

// *line is cleared before the device check, so a failure for a null device leaves it null.
HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line) {
    if (!line)
        return D3DERR_INVALIDCALL;
    *line = nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;
    *line = new Line(device);
    return D3D_OK;
}
