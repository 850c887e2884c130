/*
 * Replays one conformance case on a Direct3D 9 device. Each step becomes a device call, each call
 * that succeeds is checked by reading its state back, and probe steps compare pixels of render
 * target 0 with expected colors. replayCase builds a Replayer that owns the textures and surfaces
 * the case creates under step names and releases them when it goes away. Failed steps with an id
 * can switch a later probe to another expectation. A picture read for one probe is reused by the
 * following probes until the next non-probe step runs.
 */
#include "tools/d3d9replay/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace dp::replay {

// Formats a color as eight hex digits, such as 0xff00ff00, for failure messages.
std::string hexColor(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", c);
    return buf;
}

// A requirement with no field is never met. Otherwise the named caps field is read as a number. A
// flag requirement needs every bit of flag set: flag 0x6 holds on a value of 0x7 but not on 0x5.
// Any other requirement needs the value to reach minimum.
bool hasCapability(const D3DCAPS9& caps, const CapRequirement& r) {
    if (!r.field) return false;
    const double v = readCapField(caps, *r.field);
    if (!r.isFlag) return v >= r.minimum;
    return (static_cast<DWORD>(v) & r.flag) == r.flag;
}

namespace {

// Printed as unsigned, so failure codes, which are negative, show as eight hex digits rather than
// with a sign.
std::string hresultText(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(hr));
    return buf;
}

// --- texture contents ---------------------------------------------------------------------------

UINT levelSize(UINT size, UINT level) { return std::max(1u, size >> level); }

// Computes one texel from a fill. Texels reads rows[y][x] directly, so the rows must cover the
// level. Ramp2d puts y in red and x in green as 255*i/size, so a 4-wide level gives green 0, 63,
// 127, 191. Ramp3d divides by size-1, so both ends reach 0 and 255, and a size of 1 gives 0.
// Ramp3d puts x in red, y in green and z in blue.
uint32_t texel(const TextureFill& f, UINT x, UINT y, UINT z, UINT w, UINT h, UINT d) {
    switch (f.kind) {
    case FillKind::Texels: return f.rows[y][x];
    case FillKind::Solid: return f.color;
    case FillKind::Halves: return x < w / 2 ? f.left : f.right;
    case FillKind::Ramp2d: return 0xff000000u | ((255u * y / h) << 16) | ((255u * x / w) << 8);
    case FillKind::Ramp3d: {
        auto ramp = [](UINT i, UINT n) { return n > 1 ? 255u * i / (n - 1) : 0u; };
        return 0xff000000u | (ramp(x, w) << 16) | (ramp(y, h) << 8) | ramp(z, d);
    }
    }
    // Reached only for a kind outside the enumerators handled above.
    return 0;
}

// Writes one level (or one slice of a volume level) at `bits`.
void fillRows(uint8_t* bits, INT pitch, D3DFORMAT format, const TextureFill& f, UINT w, UINT h, UINT z, UINT d) {
    for (UINT y = 0; y < h; ++y) {
        // Rows are stepped by the locked pitch rather than the width, since a locked row may be
        // padded.
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * pitch;
        for (UINT x = 0; x < w; ++x) {
            const uint32_t t = texel(f, x, y, z, w, h, d);
            // L8 levels take the low byte of each texel, one byte per texel; any other format gets
            // the 32-bit value copied in native byte order.
            if (format == D3DFMT_L8) row[x] = static_cast<uint8_t>(t & 0xff);
            else std::memcpy(row + 4 * x, &t, 4);
        }
    }
}

HRESULT fillTexture(IDirect3DTexture9* t, const Step& s) {
    // One fill per level, starting at level 0; levels beyond the fill list are not written.
    for (size_t l = 0; l < s.fills.size(); ++l) {
        const UINT level = static_cast<UINT>(l);
        D3DLOCKED_RECT lr;
        if (HRESULT hr = t->LockRect(level, &lr, nullptr, 0); FAILED(hr)) return hr;
        // Each level halves the size but keeps at least 1, so width 8 gives 8, 4, 2, 1. A 2D level
        // is written as the single slice z = 0 of depth 1.
        fillRows(static_cast<uint8_t*>(lr.pBits), lr.Pitch, s.format, s.fills[l], levelSize(s.width, level),
                 levelSize(s.height, level), 0, 1);
        t->UnlockRect(level);
    }
    return D3D_OK;
}

// Walks the six faces in D3DCUBEMAP_FACES order, with faces[face] giving that face's levels. Cube
// faces are square, so width serves as both sides.
HRESULT fillCube(IDirect3DCubeTexture9* t, const Step& s) {
    for (int face = 0; face < 6; ++face)
        for (size_t l = 0; l < s.faces[static_cast<size_t>(face)].size(); ++l) {
            const UINT level = static_cast<UINT>(l);
            const auto f = static_cast<D3DCUBEMAP_FACES>(face);
            D3DLOCKED_RECT lr;
            if (HRESULT hr = t->LockRect(f, level, &lr, nullptr, 0); FAILED(hr)) return hr;
            const UINT e = levelSize(s.width, level);
            fillRows(static_cast<uint8_t*>(lr.pBits), lr.Pitch, s.format, s.faces[static_cast<size_t>(face)][l], e, e, 0, 1);
            t->UnlockRect(f, level);
        }
    return D3D_OK;
}

// Each slice z is written at z * SlicePitch from the start of the locked box, so the 3D ramp sees
// the slice index and the level's depth.
HRESULT fillVolume(IDirect3DVolumeTexture9* t, const Step& s) {
    for (size_t l = 0; l < s.fills.size(); ++l) {
        const UINT level = static_cast<UINT>(l);
        D3DLOCKED_BOX lb;
        if (HRESULT hr = t->LockBox(level, &lb, nullptr, 0); FAILED(hr)) return hr;
        const UINT w = levelSize(s.width, level), h = levelSize(s.height, level), d = levelSize(s.depth, level);
        for (UINT z = 0; z < d; ++z)
            fillRows(static_cast<uint8_t*>(lb.pBits) + static_cast<ptrdiff_t>(z) * lb.SlicePitch, lb.RowPitch, s.format,
                     s.fills[l], w, h, z, d);
        t->UnlockBox(level);
    }
    return D3D_OK;
}

// --- the replay -------------------------------------------------------------------------------------

template <class T> void release(T*& p) {
    // Nulls the pointer after releasing it, so releasing the same slot again does nothing.
    if (p) p->Release();
    p = nullptr;
}

// Replays one case. run walks the steps in order: call issues each step, readBack checks it, and
// probe compares pixels. It holds references to the case and the options.
class Replayer {
public:
    Replayer(IDirect3DDevice9* device, const Case& c, const ReplayOptions& options)
        : device_(device), case_(c), options_(options) {}

    // Releases every texture and surface the case made or fetched, including the back buffer and
    // depth-stencil references taken in run.
    ~Replayer() {
        for (auto& [name, t] : textures_) release(t);
        for (auto& [name, s] : surfaces_) release(s);
        release(autoDepth_);
        release(backBuffer_);
    }

    CaseOutcome run() {
        device_->GetDeviceCaps(&caps_);
        // Case-level requirements are checked before any call; a missing one skips the whole case,
        // with the requirement's text as the reason.
        for (const CapRequirement& r : case_.requires_)
            if (!hasCapability(caps_, r)) {
                outcome_.status = CaseStatus::Skipped;
                outcome_.skipReason = "the device lacks " + r.text;
                return outcome_;
            }
        // The starting back buffer and depth-stencil surface are kept, so later steps can switch
        // back to them.
        device_->GetRenderTarget(0, &backBuffer_);
        device_->GetDepthStencilSurface(&autoDepth_);
        for (size_t i = 0; i < case_.steps.size(); ++i) {
            const Step& s = case_.steps[i];
            bool met = true;
            // A step whose own requirements are not met is passed over without a message; this
            // applies to probes too.
            for (const CapRequirement& r : s.requires_) met = met && hasCapability(caps_, r);
            if (!met) continue;
            if (s.op == Op::Probe) {
                if (options_.pixels) probe(s);
                continue;
            }
            // Any call may change what is drawn, so the cached picture is dropped and the next
            // probe reads the target again.
            pictureValid_ = false;
            const HRESULT hr = call(s, i);
            if (FAILED(hr)) {
                // A failing step with an id does not fail the case; its id is recorded so later
                // probe conditions can test it. An unnamed failing step fails the case, with a
                // message such as "step 3 (SetFVF) returned 0x...".
                if (!s.id.empty()) failedSteps_.insert(s.id);
                else
                    outcome_.failures.push_back("step " + std::to_string(i + 1) + " (" + opName(s.op) + ") returned " +
                                                hresultText(hr));
            } else {
                // Readback runs only after a successful call.
                readBack(s, i);
            }
        }
        // The case is marked failed only here, after all steps ran, so one failure does not stop
        // the later steps and probes.
        if (!outcome_.failures.empty()) outcome_.status = CaseStatus::Failed;
        return outcome_;
    }

private:
    // Numbers steps from 1 in messages, followed by the step's op name and what went wrong.
    void fail(size_t i, const Step& s, const std::string& what) {
        outcome_.failures.push_back("step " + std::to_string(i + 1) + " (" + opName(s.op) + "): " + what);
    }

    // Returns null for a name that no create step stored.
    IDirect3DBaseTexture9* texture(const std::string& name) {
        auto it = textures_.find(name);
        return it == textures_.end() ? nullptr : it->second;
    }

    // Maps a step to its device call and returns that call's HRESULT. Texture and render-target
    // creation also store the new object under the step's name. Probe steps never arrive here,
    // since run handles them first.
    HRESULT call(const Step& s, size_t i) {
        IDirect3DDevice9* d = device_;
        switch (s.op) {
        case Op::SetRenderState: return d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), s.value);
        case Op::SetTextureStageState:
            return d->SetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), s.value);
        case Op::SetSamplerState:
            return d->SetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.state), s.value);
        case Op::SetTransform: return d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.state), &s.matrix);
        case Op::SetFVF: return d->SetFVF(s.value);
        case Op::SetMaterial: return d->SetMaterial(&s.material);
        case Op::SetLight: return d->SetLight(s.index, &s.light);
        case Op::LightEnable: return d->LightEnable(s.index, s.value ? TRUE : FALSE);
        case Op::SetViewport: return d->SetViewport(&s.viewport);
        case Op::SetScissorRect: return d->SetScissorRect(&s.rect);
        case Op::SetClipPlane: return d->SetClipPlane(s.index, s.plane);
        case Op::Clear:
            // The rects are passed only when the step has them; with null, Direct3D clears the
            // whole viewport.
            return d->Clear(s.clearCount, s.clearHasRects ? s.clearRects.data() : nullptr, s.clearFlags, s.clearColor,
                            s.clearZ, s.clearStencil);
        case Op::BeginScene: return d->BeginScene();
        case Op::EndScene: return d->EndScene();
        case Op::DrawPrimitiveUP: return d->DrawPrimitiveUP(s.primitive, s.primitiveCount, s.vertices.data(), s.stride);
        case Op::DrawIndexedPrimitiveUP:
            return d->DrawIndexedPrimitiveUP(s.primitive, s.minIndex, s.numVertices, s.primitiveCount, s.indices.data(),
                                             D3DFMT_INDEX16, s.vertices.data(), s.stride);
        case Op::CreateTexture: return createTexture(s);
        case Op::CreateCubeTexture: {
            IDirect3DCubeTexture9* t = nullptr;
            HRESULT hr = d->CreateCubeTexture(s.width, s.levels, s.usage, s.format, s.pool, &t, nullptr);
            if (FAILED(hr)) return hr;
            // Stored before filling, so the replayer owns the texture even if a lock fails.
            keep(s.name, t);
            return fillCube(t, s);
        }
        case Op::CreateVolumeTexture: {
            IDirect3DVolumeTexture9* t = nullptr;
            HRESULT hr = d->CreateVolumeTexture(s.width, s.height, s.depth, s.levels, s.usage, s.format, s.pool, &t, nullptr);
            if (FAILED(hr)) return hr;
            keep(s.name, t);
            return fillVolume(t, s);
        }
        // An unknown name binds null, the same as an explicit null.
        case Op::SetTexture: return d->SetTexture(s.index, s.nullSurface ? nullptr : texture(s.name));
        case Op::SetLOD: {
            IDirect3DBaseTexture9* t = texture(s.name);
            // A name that was never created fails like an invalid call. SetLOD's own return value,
            // the previous LOD, is ignored.
            if (!t) return D3DERR_INVALIDCALL;
            t->SetLOD(s.value);
            return D3D_OK;
        }
        case Op::CreateRenderTarget: {
            IDirect3DSurface9* rt = nullptr;
            HRESULT hr = d->CreateRenderTarget(s.width, s.height, s.format, s.multisample, 0, s.lockable ? TRUE : FALSE,
                                               &rt, nullptr);
            if (FAILED(hr)) return hr;
            // Reusing a name releases the earlier surface before storing the new one.
            release(surfaces_[s.name]);
            surfaces_[s.name] = rt;
            return hr;
        }
        case Op::SetRenderTarget: return d->SetRenderTarget(s.index, target(s));
        case Op::SetDepthStencilSurface: return d->SetDepthStencilSurface(s.nullSurface ? nullptr : autoDepth_);
        case Op::Probe: break;
        }
        (void)i;
        return D3D_OK;
    }

    // Stores the texture under its name and releases any earlier texture of the same name first.
    void keep(const std::string& name, IDirect3DBaseTexture9* t) {
        release(textures_[name]);
        textures_[name] = t;
    }

    HRESULT createTexture(const Step& s) {
        IDirect3DTexture9* t = nullptr;
        HRESULT hr = device_->CreateTexture(s.width, s.height, s.levels, s.usage, s.format, s.pool, &t, nullptr);
        if (FAILED(hr)) return hr;
        keep(s.name, t);
        // A texture without fills is left as the device created it.
        if (s.fills.empty()) return D3D_OK;
        if (s.pool != D3DPOOL_DEFAULT) return fillTexture(t, s);
        // Default-pool textures are filled as Direct3D requires: through a
        // system-memory copy.
        IDirect3DTexture9* staging = nullptr;
        // Made with the same size, level count and format, but with usage 0 in system memory, so
        // it can be locked and filled and then copied into t by UpdateTexture.
        hr = device_->CreateTexture(s.width, s.height, s.levels, 0, s.format, D3DPOOL_SYSTEMMEM, &staging, nullptr);
        if (FAILED(hr)) return hr;
        hr = fillTexture(staging, s);
        if (SUCCEEDED(hr)) hr = device_->UpdateTexture(staging, t);
        // Released on every path after its creation; t itself already belongs to textures_.
        staging->Release();
        return hr;
    }

    // The surface a SetRenderTarget step names (a new reference is not taken).
    IDirect3DSurface9* target(const Step& s) {
        if (s.nullSurface) return nullptr;
        if (s.target == TargetKind::BackBuffer) return backBuffer_;
        if (s.target == TargetKind::Surface) {
            auto it = surfaces_.find(s.name);
            return it == surfaces_.end() ? nullptr : it->second;
        }
        // Any other target kind names a level of a 2D texture; an unknown name or a texture of
        // another type gives null.
        auto* t = static_cast<IDirect3DTexture9*>(texture(s.name));
        if (!t || t->GetType() != D3DRTYPE_TEXTURE) return nullptr;
        IDirect3DSurface9* level = nullptr;
        // s.value picks the texture level.
        if (FAILED(t->GetSurfaceLevel(s.value, &level))) return nullptr;
        // The texture keeps the level alive; remember it so it is released.
        release(surfaces_["\x01level:" + s.name + ":" + std::to_string(s.value)]);
        surfaces_["\x01level:" + s.name + ":" + std::to_string(s.value)] = level;
        return level;
    }

    // Every state a call set must read back as it was set.
    void readBack(const Step& s, size_t i) {
        IDirect3DDevice9* d = device_;
        auto mismatch = [&](const std::string& what) { fail(i, s, what + " does not read back as it was set"); };
        switch (s.op) {
        case Op::SetRenderState: {
            // Starting from the complement of the expected value means a Get that succeeds without
            // writing still shows as a mismatch.
            DWORD v = ~s.value;
            if (FAILED(d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), &v)) || v != s.value)
                mismatch("the render state");
            break;
        }
        case Op::SetTextureStageState: {
            DWORD v = ~s.value;
            if (FAILED(d->GetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), &v)) ||
                v != s.value)
                mismatch("the stage state");
            break;
        }
        case Op::SetSamplerState: {
            DWORD v = ~s.value;
            if (FAILED(d->GetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.state), &v)) || v != s.value)
                mismatch("the sampler state");
            break;
        }
        case Op::SetTransform: {
            D3DMATRIX m{};
            if (FAILED(d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.state), &m)) ||
                std::memcmp(&m, &s.matrix, sizeof m) != 0)
                mismatch("the matrix");
            break;
        }
        case Op::SetFVF: {
            DWORD v = ~s.value;
            if (FAILED(d->GetFVF(&v)) || v != s.value) mismatch("the FVF");
            break;
        }
        case Op::SetMaterial: {
            D3DMATERIAL9 m{};
            if (FAILED(d->GetMaterial(&m)) || std::memcmp(&m, &s.material, sizeof m) != 0) mismatch("the material");
            break;
        }
        case Op::SetLight: {
            D3DLIGHT9 l{};
            if (FAILED(d->GetLight(s.index, &l)) || std::memcmp(&l, &s.light, sizeof l) != 0) mismatch("the light");
            break;
        }
        case Op::LightEnable: {
            BOOL on = FALSE;
            // Only on or off is compared: any nonzero value counts as enabled on both sides.
            if (FAILED(d->GetLightEnable(s.index, &on)) || (on != 0) != (s.value != 0)) mismatch("the light's enable");
            break;
        }
        case Op::SetViewport: {
            D3DVIEWPORT9 v{};
            if (FAILED(d->GetViewport(&v)) || std::memcmp(&v, &s.viewport, sizeof v) != 0) mismatch("the viewport");
            break;
        }
        case Op::SetScissorRect: {
            RECT r{};
            if (FAILED(d->GetScissorRect(&r)) || std::memcmp(&r, &s.rect, sizeof r) != 0) mismatch("the scissor rectangle");
            break;
        }
        case Op::SetClipPlane: {
            float p[4] = {};
            if (FAILED(d->GetClipPlane(s.index, p)) || std::memcmp(p, s.plane, sizeof p) != 0) mismatch("the clip plane");
            break;
        }
        case Op::SetTexture: {
            IDirect3DBaseTexture9* t = nullptr;
            // GetTexture adds a reference, which is released after the comparison.
            if (FAILED(d->GetTexture(s.index, &t)) || t != (s.nullSurface ? nullptr : texture(s.name)))
                mismatch("the texture");
            release(t);
            break;
        }
        case Op::SetRenderTarget: {
            IDirect3DSurface9* rt = nullptr;
            d->GetRenderTarget(s.index, &rt);
            // target(s) fetches the surface again, so a texture-level target is compared by the
            // pointer GetSurfaceLevel returns now.
            if (rt != target(s)) mismatch("the render target");
            release(rt);
            break;
        }
        default: break;
        }
    }

    // --- probes ---

    bool takePicture() {
        // Copies render target 0 into picture_ through a system-memory surface. It does this at
        // most once between non-probe steps. Each successful copy is passed to onPicture with a
        // running index.
        if (pictureValid_) return true;
        IDirect3DSurface9* rt = nullptr;
        if (FAILED(device_->GetRenderTarget(0, &rt)) || !rt) return false;
        D3DSURFACE_DESC desc{};
        rt->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        bool ok = SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                                 &copy, nullptr)) &&
                  SUCCEEDED(device_->GetRenderTargetData(rt, copy));
        D3DLOCKED_RECT lr{};
        if (ok) ok = SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY));
        if (ok) {
            picture_.width = static_cast<int>(desc.Width);
            picture_.height = static_cast<int>(desc.Height);
            picture_.argb.assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* row = static_cast<const uint8_t*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch;
                // Rows are read at the locked pitch and packed tightly into argb, width values per
                // row.
                std::memcpy(&picture_.argb[static_cast<size_t>(y) * desc.Width], row, 4 * static_cast<size_t>(desc.Width));
                // X8R8G8B8 has no alpha channel, so the top byte is forced to 0xff and probes see
                // these pixels as opaque.
                if (desc.Format == D3DFMT_X8R8G8B8)
                    for (UINT x = 0; x < desc.Width; ++x) picture_.argb[static_cast<size_t>(y) * desc.Width + x] |= 0xff000000u;
            }
            copy->UnlockRect();
            if (options_.onPicture) options_.onPicture(picture_, pictureCount_);
            ++pictureCount_;
        }
        release(copy);
        rt->Release();
        // After a failed read pictureValid_ stays false, so the next probe tries again.
        pictureValid_ = ok;
        return ok;
    }

    // Compares byte by byte, skipping bytes the mask clears, and each kept channel may differ by
    // tolerance. With mask 0x00ffffff and tolerance 2, 0xff102030 matches 0x00122031: alpha is
    // ignored, and red, green and blue differ by 2, 0 and 1.
    static bool matches(uint32_t got, uint32_t want, uint32_t mask, int tolerance) {
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t m = (mask >> shift) & 0xffu;
            if (!m) continue;
            const int a = static_cast<int>((got >> shift) & m), b = static_cast<int>((want >> shift) & m);
            if (std::abs(a - b) > tolerance) return false;
        }
        return true;
    }

    // Lists the accepted colors joined by "or", and adds the tolerance only when it is nonzero.
    static std::string expectedText(const std::vector<uint32_t>& colors, int tolerance) {
        std::string s;
        for (size_t i = 0; i < colors.size(); ++i) s += (i ? " or " : "") + hexColor(colors[i]);
        if (tolerance) s += " (tolerance " + std::to_string(tolerance) + ")";
        return s;
    }

    std::string where(const Probe& p, int x, int y) const {
        std::string s = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (!p.label.empty()) s += " [" + p.label + "]";
        return s;
    }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < picture_.width && y < picture_.height; }

    // Checks one probe against the current picture. Grid probes compare a block of colors starting
    // at (x, y) and add one failure per wrong pixel. Other probes first pick an expectation, then
    // accept it or any also colors. Colors listed in broken are noted as tolerated. All other
    // wrong pixels are folded into one failure.
    void probe(const Step& s) {
        const Probe& p = s.probe;
        if (!takePicture()) {
            outcome_.failures.push_back("the render target could not be read back");
            return;
        }
        // Counts probes that got a picture, not pixels.
        ++outcome_.probesChecked;
        const uint32_t mask = p.mask;
        if (p.kind == ProbeKind::Grid) {
            for (size_t r = 0; r < p.rows.size(); ++r)
                for (size_t c = 0; c < p.rows[r].size(); ++c) {
                    const int x = p.x + static_cast<int>(c), y = p.y + static_cast<int>(r);
                    if (!inside(x, y)) {
                        outcome_.failures.push_back(where(p, x, y) + " lies outside the render target");
                        // A pixel outside the target ends the probe with that failure; failures
                        // already added for the grid stay.
                        return;
                    }
                    const uint32_t got = picture_.at(x, y) & mask;
                    if (!matches(got, p.rows[r][c], mask, p.tolerance))
                        outcome_.failures.push_back(where(p, x, y) + " expected " +
                                                    expectedText({p.rows[r][c] & mask}, p.tolerance) + " got " +
                                                    hexColor(got));
                }
            return;
        }
        // Conditions are tried in order and the first that holds replaces the default expectation.
        // A caps condition holds when hasCapability equals c.is; a step condition holds when a
        // step with that id failed.
        std::vector<uint32_t> expect = p.expect;
        for (const ProbeCondition& c : p.cond) {
            const bool holds = c.onCaps ? hasCapability(caps_, c.caps) == c.is : failedSteps_.count(c.stepId) > 0;
            if (holds) {
                expect = c.expect;
                break;
            }
        }
        auto accepted = [&](uint32_t got) {
            for (uint32_t e : expect)
                if (matches(got, e, mask, p.tolerance)) return true;
            for (const AcceptedColors& a : p.also)
                for (uint32_t e : a.colors)
                    if (matches(got, e, mask, a.tolerance)) return true;
            return false;
        };
        // Broken colors use the probe's tolerance. A match only lets the pixel through with a
        // note; it does not change the expectation.
        auto tolerated = [&](uint32_t got) {
            for (uint32_t e : p.broken)
                if (matches(got, e, mask, p.tolerance)) return true;
            return false;
        };
        // An empty expectation cannot be met, for example when no condition held and there is no
        // default, so the probe fails at once.
        if (expect.empty()) {
            outcome_.failures.push_back(where(p, p.x, p.y) + ": none of the probe's conditions holds");
            return;
        }
        // The message lists the expectation together with the also colors, masked as the pixels
        // are.
        std::vector<uint32_t> shown = expect;
        for (const AcceptedColors& a : p.also) shown.insert(shown.end(), a.colors.begin(), a.colors.end());
        for (uint32_t& e : shown) e &= mask;
        // Without a region the probe checks the single pixel (x, y). A region's right and bottom
        // edges are exclusive: left 10 and right 12 check x 10 and 11.
        int x1 = p.x, y1 = p.y, x2 = p.x + 1, y2 = p.y + 1;
        if (p.kind == ProbeKind::Region) {
            x1 = p.rect.left;
            y1 = p.rect.top;
            x2 = p.rect.right;
            y2 = p.rect.bottom;
        }
        int bad = 0;
        std::string first;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                if (!inside(x, y)) {
                    outcome_.failures.push_back(where(p, x, y) + " lies outside the render target");
                    return;
                }
                const uint32_t got = picture_.at(x, y) & mask;
                if (accepted(got)) continue;
                if (tolerated(got)) {
                    outcome_.tolerated.push_back(where(p, x, y) + " gave " + hexColor(got) + ", a result of some drivers");
                    continue;
                }
                // Only the first wrong pixel is described and the rest are counted; five wrong
                // pixels give one failure ending "(and 4 more pixels of the region)".
                if (bad++ == 0) first = where(p, x, y) + " expected " + expectedText(shown, p.tolerance) + " got " + hexColor(got);
            }
        if (bad == 1) outcome_.failures.push_back(first);
        else if (bad > 1) outcome_.failures.push_back(first + " (and " + std::to_string(bad - 1) + " more pixels of the region)");
    }

    IDirect3DDevice9* device_;
    // Held by reference, so the case and the options must outlive the Replayer.
    const Case& case_;
    const ReplayOptions& options_;
    D3DCAPS9 caps_{};
    CaseOutcome outcome_;
    // Textures by step name, owned here and released in the destructor.
    std::map<std::string, IDirect3DBaseTexture9*> textures_;
    // Render targets by name, plus texture levels fetched as targets; all owned and released in
    // the destructor.
    std::map<std::string, IDirect3DSurface9*> surfaces_;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* autoDepth_ = nullptr;
    // Ids of steps whose call failed, read by probe conditions.
    std::set<std::string> failedSteps_;
    Picture picture_;
    // True while picture_ holds the current target: set by a successful read and cleared before
    // each non-probe call.
    bool pictureValid_ = false;
    // Running index passed to onPicture, counting pictures within this case.
    int pictureCount_ = 0;
};

}  // namespace

// The Replayer is local, so the resources the case created are released before returning; the
// device stays with the caller.
CaseOutcome replayCase(IDirect3DDevice9* device, const Case& c, const ReplayOptions& options) {
    Replayer r(device, c, options);
    return r.run();
}

}  // namespace dp::replay
