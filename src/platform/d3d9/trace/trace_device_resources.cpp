// Resource creation and the copies between surfaces (UpdateSurface,
// UpdateTexture, GetRenderTargetData, StretchRect, ColorFill), done on the
// CPU memory so their results can be checked.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/glsl_shader_blob.h"
#include "platform/d3d9/resource_rules.h"
#include "platform/d3d9/trace/trace_args.h"
#include "platform/d3d9/trace/trace_device_impl.h"

namespace dp {

using namespace trace_args;

namespace {

// The longest shader we accept before giving up looking for the end token.
constexpr std::size_t kMaxShaderTokens = 1u << 18;
// Word that ends a token stream in readShader's fallback scan; the scan copies it along with the
// words before it.
constexpr DWORD kShaderEndToken = 0x0000FFFFu;

// Spans the size in the description; rectInside later compares that with the allocated memory, so
// a default rectangle is rejected when a surface never got its memory.
RECT wholeRect(const D3DSURFACE_DESC& d) {
    return RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

// Checked against the surface's memory (which matches its description
// unless allocation failed, in which case nothing fits).
bool rectInside(const RECT& r, const TraceSurface& s) {
    // Right and bottom are exclusive and the rectangle must be non-empty: on a 4x4 surface
    // {0,0,4,4} fits, while {0,0,5,4} and {2,0,2,4} do not. Left and top are tested for negatives
    // first, which also makes right and bottom positive before they are cast to UINT.
    const TracePixels& p = s.pixels();
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<UINT>(r.right) <= p.width && static_cast<UINT>(r.bottom) <= p.height;
}

// 32-bit formats whose bytes StretchRect may copy between one another.
bool sameLayout32(D3DFORMAT a, D3DFORMAT b) {
    // A format matches itself or, within the A8R8G8B8/X8R8G8B8 pair, the other one; any other pair
    // of distinct formats is reported as incompatible.
    const auto argb = [](D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; };
    return a == b || (argb(a) && argb(b));
}

// Copies whole pixels (or 4x4 blocks) of a rectangle; formats are equal.
void copyRect(const TracePixels& src, const RECT& from, TracePixels& dst, LONG toX, LONG toY) {
    // Precondition: the rectangle was checked to fit both surfaces and, for block formats, starts
    // on a multiple of 4. Only the source format is consulted, so both sides must share it.
    const bool blocks = src.compressed();
    // For block formats the width rounds up to whole 4-pixel blocks: a 10-pixel row of a format
    // with 8-byte blocks copies (10+3)/4 = 3 blocks, which is 24 bytes.
    const UINT rowBytes =
        blocks ? static_cast<UINT>((from.right - from.left + 3) / 4) * dp::formatInfo(src.format).blockBytes
               : static_cast<UINT>(from.right - from.left) * dp::formatBytesPerPixel(src.format);
    // Block formats move one row of blocks per step, so y advances four pixel rows at a time while
    // offsets are still asked for in pixel coordinates.
    const LONG rowStep = blocks ? 4 : 1;
    for (LONG y = from.top; y < from.bottom; y += rowStep) {
        const std::size_t s = src.offsetOf(static_cast<UINT>(from.left), static_cast<UINT>(y));
        // The destination row keeps the same distance from its starting row as the source row has
        // from from.top.
        const std::size_t d = dst.offsetOf(static_cast<UINT>(toX), static_cast<UINT>(toY + (y - from.top)));
        std::memcpy(dst.bytes.data() + d, src.bytes.data() + s, rowBytes);
    }
}

// Copies a whole level (every slice) between equal-sized levels of one
// format, row by row, so differing pitches are respected.
void copyLevel(const TracePixels& src, TracePixels& dst) {
    // Pitches may differ because allocation adds ctx->pitchPadding, so each row copies only the
    // smaller pitch. Depth and row counts are capped at the smaller level, so neither buffer is
    // read or written past its end.
    const UINT rowBytes = std::min(src.pitch, dst.pitch);
    for (UINT z = 0; z < std::min(src.depth, dst.depth); ++z)
        for (UINT row = 0; row < std::min(src.rows, dst.rows); ++row)
            std::memcpy(dst.bytes.data() + static_cast<std::size_t>(z) * dst.slicePitch +
                            static_cast<std::size_t>(row) * dst.pitch,
                        src.bytes.data() + static_cast<std::size_t>(z) * src.slicePitch +
                            static_cast<std::size_t>(row) * src.pitch,
                        rowBytes);
}

// Scales src rectangle onto dst rectangle. Equal sizes copy; LINEAR on
// four-channel 8-bit formats filters bilinearly; everything else takes the
// nearest pixel.
void stretch(const TracePixels& src, const RECT& from, TracePixels& dst, const RECT& to,
             D3DTEXTUREFILTERTYPE filter) {
    const LONG sw = from.right - from.left, sh = from.bottom - from.top;
    const LONG dw = to.right - to.left, dh = to.bottom - to.top;
    // Same size and same format need no sampling and go byte for byte through copyRect. A
    // same-size copy between A8R8G8B8 and X8R8G8B8 falls to the loop below, where fx equals x and
    // fy equals y, so each pixel still lands on itself.
    if (sw == dw && sh == dh && src.format == dst.format) {
        copyRect(src, from, dst, to.left, to.top);
        return;
    }
    const UINT bpp = dp::formatBytesPerPixel(src.format);
    // Bytes per pixel come from the source format alone, and the destination is written with the
    // same count; that holds because StretchRect only calls this for equal or sameLayout32
    // formats. NONE and POINT, and LINEAR on formats that are not 4 bytes wide, all take the
    // nearest-pixel path.
    const bool linear = filter == D3DTEXF_LINEAR && bpp == 4;
    for (LONG y = 0; y < dh; ++y) {
        for (LONG x = 0; x < dw; ++x) {
            // Pixel centres map onto pixel centres.
            const float fx =
                (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(dw) - 0.5f;
            const float fy =
                (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(dh) - 0.5f;
            std::uint8_t* out = dst.bytes.data() +
                                dst.offsetOf(static_cast<UINT>(to.left + x), static_cast<UINT>(to.top + y));
            if (!linear) {
                // lround rounds halves away from zero, so the 4-to-2 case samples source pixels 1
                // and 3, while in the 2-to-4 case -0.25 rounds to 0 and 1.25 to 1. The clamp keeps
                // every index inside the source rectangle.
                const LONG nx = std::clamp<LONG>(static_cast<LONG>(std::lround(fx)), 0, sw - 1);
                const LONG ny = std::clamp<LONG>(static_cast<LONG>(std::lround(fy)), 0, sh - 1);
                std::memcpy(out,
                            src.bytes.data() + src.offsetOf(static_cast<UINT>(from.left + nx),
                                                            static_cast<UINT>(from.top + ny)),
                            bpp);
                continue;
            }
            // Clamping before truncation makes x0 a floor and keeps all four taps inside the
            // source rectangle; when cx reaches sw - 1, x1 equals x0 and ax is 0.
            const float cx = std::clamp(fx, 0.0f, static_cast<float>(sw - 1));
            const float cy = std::clamp(fy, 0.0f, static_cast<float>(sh - 1));
            const LONG x0 = static_cast<LONG>(cx), y0 = static_cast<LONG>(cy);
            const LONG x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            // The weights are the fractional parts: fx = 0.5 gives x0 = 0, x1 = 1 and ax = 0.5,
            // which is an even blend of the two columns.
            const float ax = cx - static_cast<float>(x0), ay = cy - static_cast<float>(y0);
            const auto at = [&](LONG px, LONG py) {
                return src.bytes.data() +
                       src.offsetOf(static_cast<UINT>(from.left + px), static_cast<UINT>(from.top + py));
            };
            const std::uint8_t* p00 = at(x0, y0);
            const std::uint8_t* p10 = at(x1, y0);
            const std::uint8_t* p01 = at(x0, y1);
            const std::uint8_t* p11 = at(x1, y1);
            // Each of the four bytes is blended on its own, first across x on both rows and then
            // across y. The result stays within 0..255 because it lies between the four input
            // bytes.
            for (int c = 0; c < 4; ++c) {
                const float top = p00[c] + (p10[c] - p00[c]) * ax;
                const float bottom = p01[c] + (p11[c] - p01[c]) * ax;
                out[c] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * ay));
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                       D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
    // The call is recorded before any check, so rejected calls also appear in the trace with the
    // arguments they were given.
    TraceRecord& r =
        record(TraceCall::CreateTexture, {u(Width), u(Height), u(Levels), u(Usage), u(Format), u(Pool)});
    // Shared handles are refused. The out pointer is cleared only after it is known to be
    // non-null, and TraceTexture::create sets hr, which is what goes to logged.
    if (!ppTexture || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppTexture = nullptr;
    HRESULT hr = D3D_OK;
    *ppTexture = TraceTexture::create(ctx_, Width, Height, Levels, Usage, Format, Pool, hr);
    return logged(r, hr);
}

HRESULT TraceDeviceImpl::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                             D3DFORMAT Format, D3DPOOL Pool,
                                             IDirect3DVolumeTexture9** ppVolumeTexture,
                                             HANDLE* pSharedHandle) {
    TraceRecord& r = record(TraceCall::CreateVolumeTexture,
                            {u(Width), u(Height), u(Depth), u(Levels), u(Usage), u(Format), u(Pool)});
    if (!ppVolumeTexture || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppVolumeTexture = nullptr;
    HRESULT hr = D3D_OK;
    *ppVolumeTexture =
        TraceVolumeTexture::create(ctx_, Width, Height, Depth, Levels, Usage, Format, Pool, hr);
    return logged(r, hr);
}

HRESULT TraceDeviceImpl::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                           D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                                           HANDLE* pSharedHandle) {
    TraceRecord& r =
        record(TraceCall::CreateCubeTexture, {u(EdgeLength), u(Levels), u(Usage), u(Format), u(Pool)});
    if (!ppCubeTexture || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppCubeTexture = nullptr;
    HRESULT hr = D3D_OK;
    *ppCubeTexture = TraceCubeTexture::create(ctx_, EdgeLength, Levels, Usage, Format, Pool, hr);
    return logged(r, hr);
}

HRESULT TraceDeviceImpl::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                            IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) {
    TraceRecord& r = record(TraceCall::CreateVertexBuffer, {u(Length), u(Usage), u(FVF), u(Pool)});
    if (!ppVertexBuffer || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppVertexBuffer = nullptr;
    // Checks run in this order: the API rules, then the size cap, then createVertexBufferResult_,
    // a stored result that is returned in place of creating the buffer whenever it is a failure
    // code. A request over the cap reports out of video memory rather than an invalid call.
    if (FAILED(dp::checkVertexBufferRequest(Length, FVF, Pool))) return logged(r, D3DERR_INVALIDCALL);
    if (Length > kTraceMaxResourceBytes) return logged(r, D3DERR_OUTOFVIDEOMEMORY);
    if (FAILED(createVertexBufferResult_)) return logged(r, createVertexBufferResult_);
    // Fields follow the order of D3DVERTEXBUFFER_DESC: format, type, usage, pool, size, FVF.
    const D3DVERTEXBUFFER_DESC desc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage, Pool, Length, FVF};
    *ppVertexBuffer = new TraceVertexBuffer(ctx_, desc);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                           IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) {
    TraceRecord& r = record(TraceCall::CreateIndexBuffer, {u(Length), u(Usage), u(Format), u(Pool)});
    if (!ppIndexBuffer || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppIndexBuffer = nullptr;
    // Same order as for vertex buffers, but there is no stored failure result to return.
    if (FAILED(dp::checkIndexBufferRequest(Length, Format, Pool))) return logged(r, D3DERR_INVALIDCALL);
    if (Length > kTraceMaxResourceBytes) return logged(r, D3DERR_OUTOFVIDEOMEMORY);
    const D3DINDEXBUFFER_DESC desc{Format, D3DRTYPE_INDEXBUFFER, Usage, Pool, Length};
    *ppIndexBuffer = new TraceIndexBuffer(ctx_, desc);
    return logged(r, D3D_OK);
}

namespace {

// Shared by the three surface-creation calls. *out is written only on success, so on failure it
// keeps the null the caller stored.
HRESULT makeSurface(const std::shared_ptr<TraceContext>& ctx, const D3DSURFACE_DESC& desc, bool lockable,
                    IDirect3DSurface9** out) {
    // The byte count for the format and size is checked against kTraceMaxResourceBytes before any
    // memory is allocated.
    if (dp::formatSurfaceBytes(desc.Format, desc.Width, desc.Height) > kTraceMaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* surface = new TraceSurface(ctx, desc, lockable, nullptr, true);
    // Rows are padded by ctx->pitchPadding. If allocation fails, the new surface is released
    // instead of being returned.
    if (!surface->allocate(ctx->pitchPadding)) {
        surface->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = surface;
    return D3D_OK;
}

} // namespace

HRESULT TraceDeviceImpl::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                            D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                            BOOL Lockable, IDirect3DSurface9** ppSurface,
                                            HANDLE* pSharedHandle) {
    TraceRecord& r = record(TraceCall::CreateRenderTarget, {u(Width), u(Height), u(Format), u(MultiSample),
                                                            u(MultisampleQuality), i32(Lockable)});
    if (!ppSurface || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppSurface = nullptr;
    if (FAILED(dp::checkSurfaceRequest(dp::SurfaceKind::RenderTarget, Width, Height, Format)) ||
        FAILED(dp::checkMultiSample(MultiSample, MultisampleQuality)))
        return logged(r, D3DERR_INVALIDCALL);
    // Fields follow the order of D3DSURFACE_DESC: format, type, usage, pool, multisample type and
    // quality, width, height.
    const D3DSURFACE_DESC desc{Format,
                               D3DRTYPE_SURFACE,
                               D3DUSAGE_RENDERTARGET,
                               D3DPOOL_DEFAULT,
                               MultiSample,
                               MultisampleQuality,
                               Width,
                               Height};
    return logged(r, makeSurface(ctx_, desc, Lockable != FALSE, ppSurface));
}

HRESULT TraceDeviceImpl::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                   D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                   BOOL Discard, IDirect3DSurface9** ppSurface,
                                                   HANDLE* pSharedHandle) {
    TraceRecord& r =
        record(TraceCall::CreateDepthStencilSurface,
               {u(Width), u(Height), u(Format), u(MultiSample), u(MultisampleQuality), i32(Discard)});
    if (!ppSurface || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppSurface = nullptr;
    if (FAILED(dp::checkSurfaceRequest(dp::SurfaceKind::DepthStencil, Width, Height, Format)) ||
        FAILED(dp::checkMultiSample(MultiSample, MultisampleQuality)))
        return logged(r, D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC desc{Format,
                               D3DRTYPE_SURFACE,
                               D3DUSAGE_DEPTHSTENCIL,
                               D3DPOOL_DEFAULT,
                               MultiSample,
                               MultisampleQuality,
                               Width,
                               Height};
    // Only the two lockable depth formats yield a lockable surface.
    const bool lockable = Format == D3DFMT_D16_LOCKABLE || Format == D3DFMT_D32F_LOCKABLE;
    return logged(r, makeSurface(ctx_, desc, lockable, ppSurface));
}

HRESULT TraceDeviceImpl::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                     IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
    TraceRecord& r =
        record(TraceCall::CreateOffscreenPlainSurface, {u(Width), u(Height), u(Format), u(Pool)});
    if (!ppSurface || pSharedHandle) return logged(r, D3DERR_INVALIDCALL);
    *ppSurface = nullptr;
    if (FAILED(dp::checkSurfaceRequest(dp::SurfaceKind::OffscreenPlain, Width, Height, Format, Pool)))
        return logged(r, D3DERR_INVALIDCALL);
    // Plain surfaces carry no usage flags, are never multisampled and are always created lockable;
    // checkSurfaceRequest has already vetted the pool.
    const D3DSURFACE_DESC desc{Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height};
    return logged(r, makeSurface(ctx_, desc, true, ppSurface));
}

HRESULT TraceDeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                                 IDirect3DVertexDeclaration9** ppDecl) {
    // Elements are copied up to and including the terminator, reading at most MAXD3DDECLLENGTH + 1
    // entries. A null pointer leaves the list empty and unterminated.
    std::vector<D3DVERTEXELEMENT9> elements;
    bool terminated = false;
    if (pVertexElements) {
        for (UINT k = 0; k < MAXD3DDECLLENGTH + 1; ++k) {
            elements.push_back(pVertexElements[k]);
            // A Stream of 0xFF marks the end element of a D3D9 declaration.
            if (pVertexElements[k].Stream == 0xFF) {
                terminated = true;
                break;
            }
        }
    }
    // Recorded after the scan, so the trace holds whatever elements were read, even from an
    // unterminated list.
    TraceRecord& r = record(TraceCall::CreateVertexDeclaration, {TraceValue{elements}});
    if (!ppDecl || !terminated) return logged(r, D3DERR_INVALIDCALL);
    *ppDecl = new TraceVertexDeclaration(ctx_, std::move(elements));
    return logged(r, D3D_OK);
}

namespace {

// Fills code with the shader's words and reports whether an end was found; code starts empty in
// both callers.
bool readShader(const DWORD* function, std::vector<DWORD>& code) {
    if (!function) return false;
    // Our compiler's GLSL blobs carry their length; their text may hold any
    // word, the end token included.
    std::size_t words = 0;
    // A blob that readGlslShaderBlob recognises is copied by its stated length, so an end-token
    // word inside its text does not cut it short.
    if (dp::readGlslShaderBlob(function, words)) {
        code.assign(function, function + words);
        return true;
    }
    // Otherwise words are copied up to and including the end token. If no end token appears within
    // kMaxShaderTokens words, the scan stops and the shader is refused.
    for (std::size_t k = 0; k < kMaxShaderTokens; ++k) {
        code.push_back(function[k]);
        if (function[k] == kShaderEndToken) return true;
    }
    return false;
}

} // namespace

HRESULT TraceDeviceImpl::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) {
    std::vector<DWORD> code;
    const bool ok = readShader(pFunction, code);
    // The word count is recorded whether or not reading succeeded. A scan that finds no end token
    // records kMaxShaderTokens, and a null pointer records 0.
    TraceRecord& r = record(TraceCall::CreateVertexShader, {u(static_cast<DWORD>(code.size()))});
    if (!ppShader || !ok) return logged(r, D3DERR_INVALIDCALL);
    *ppShader = new TraceVertexShader(ctx_, std::move(code));
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) {
    std::vector<DWORD> code;
    const bool ok = readShader(pFunction, code);
    TraceRecord& r = record(TraceCall::CreatePixelShader, {u(static_cast<DWORD>(code.size()))});
    if (!ppShader || !ok) return logged(r, D3DERR_INVALIDCALL);
    *ppShader = new TracePixelShader(ctx_, std::move(code));
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                       IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) {
    TraceRecord& r =
        record(TraceCall::UpdateSurface, {obj(pSourceSurface), rectArg(pSourceRect), obj(pDestinationSurface),
                                          pDestPoint ? TraceValue{*pDestPoint} : TraceValue{}});
    TraceSurface* src = asTraceSurface(pSourceSurface);
    TraceSurface* dst = asTraceSurface(pDestinationSurface);
    // Missing or non-trace surfaces, a surface copied onto itself, and differing formats are
    // rejected whatever strictRules says.
    if (!src || !dst || src == dst || src->desc().Format != dst->desc().Format)
        return logged(r, D3DERR_INVALIDCALL);
    // The source must live in system memory and the destination in video memory.
    if (ctx_->strictRules && (src->desc().Pool != D3DPOOL_SYSTEMMEM || dst->desc().Pool != D3DPOOL_DEFAULT))
        return logged(r, D3DERR_INVALIDCALL);
    // Depth-stencil sources are refused even when strictRules is off.
    if (src->desc().Usage & D3DUSAGE_DEPTHSTENCIL) return logged(r, D3DERR_INVALIDCALL);
    const RECT from = pSourceRect ? *pSourceRect : wholeRect(src->desc());
    const POINT to = pDestPoint ? *pDestPoint : POINT{0, 0};
    // The target has the size of the source rectangle, placed at the destination point: from
    // {2,2,6,6} and point (8,0) give {8,0,12,4}.
    const RECT target{to.x, to.y, to.x + (from.right - from.left), to.y + (from.bottom - from.top)};
    if (!rectInside(from, *src) || !rectInside(target, *dst)) return logged(r, D3DERR_INVALIDCALL);
    // Block formats must start on a block boundary on both sides, since copyRect moves whole 4x4
    // blocks. Because the formats are equal, the source's compression also stands for the
    // destination's.
    if (src->pixels().compressed() && (from.left % 4 || from.top % 4 || to.x % 4 || to.y % 4))
        return logged(r, D3DERR_INVALIDCALL);
    copyRect(src->pixels(), from, dst->pixels(), to.x, to.y);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                       IDirect3DBaseTexture9* pDestinationTexture) {
    TraceRecord& r = record(TraceCall::UpdateTexture, {obj(pSourceTexture), obj(pDestinationTexture)});
    // Each pair is cast to the 2D, cube and volume kinds in turn; a pair of different kinds
    // matches no branch and is rejected at the end.
    auto* src = dynamic_cast<TraceTexture*>(pSourceTexture);
    auto* dst = dynamic_cast<TraceTexture*>(pDestinationTexture);
    auto* srcCube = dynamic_cast<TraceCubeTexture*>(pSourceTexture);
    auto* dstCube = dynamic_cast<TraceCubeTexture*>(pDestinationTexture);
    // Pool rules apply only under strictRules, and then require copying from system memory into
    // video memory.
    const auto poolsOk = [&](D3DPOOL s, D3DPOOL d) {
        return !ctx_->strictRules || (s == D3DPOOL_SYSTEMMEM && d == D3DPOOL_DEFAULT);
    };
    if (src && dst) {
        if (src->format() != dst->format() || !poolsOk(src->pool(), dst->pool()))
            return logged(r, D3DERR_INVALIDCALL);
        // The destination's levels must match the source's, starting at the
        // source level of the same size.
        const D3DSURFACE_DESC& top = dst->level(0)->desc();
        // Finds the source level whose width equals that of the destination's top level. A
        // 256-wide source with 9 levels and a 64-wide destination with 3 levels give first = 2, so
        // source levels 2, 3 and 4 fill destination levels 0, 1 and 2.
        UINT first = 0;
        while (first < src->levels() && src->level(first)->desc().Width != top.Width)
            ++first;
        // The first == levels test comes first, so level(first) is never reached out of range and
        // the unsigned subtraction cannot wrap. From first on, the source must have at least as
        // many levels as the destination.
        if (first == src->levels() || src->level(first)->desc().Height != top.Height ||
            src->levels() - first < dst->levels())
            return logged(r, D3DERR_INVALIDCALL);
        for (UINT k = 0; k < dst->levels(); ++k)
            copyLevel(src->level(first + k)->pixels(), dst->level(k)->pixels());
        return logged(r, D3D_OK);
    }
    if (srcCube && dstCube) {
        // Cubes are not matched by size: level counts and top edges must be equal, so levels copy
        // one to one.
        if (srcCube->format() != dstCube->format() || !poolsOk(srcCube->pool(), dstCube->pool()) ||
            srcCube->levels() != dstCube->levels() ||
            srcCube->face(D3DCUBEMAP_FACE_POSITIVE_X, 0)->desc().Width !=
                dstCube->face(D3DCUBEMAP_FACE_POSITIVE_X, 0)->desc().Width)
            return logged(r, D3DERR_INVALIDCALL);
        // All six faces are copied, with every level of each.
        for (DWORD f = 0; f < 6; ++f)
            for (UINT k = 0; k < dstCube->levels(); ++k)
                copyLevel(srcCube->face(static_cast<D3DCUBEMAP_FACES>(f), k)->pixels(),
                          dstCube->face(static_cast<D3DCUBEMAP_FACES>(f), k)->pixels());
        return logged(r, D3D_OK);
    }
    auto* srcVolume = dynamic_cast<TraceVolumeTexture*>(pSourceTexture);
    auto* dstVolume = dynamic_cast<TraceVolumeTexture*>(pDestinationTexture);
    if (srcVolume && dstVolume) {
        const D3DVOLUME_DESC& top = dstVolume->level(0)->desc();
        UINT first = 0;
        while (first < srcVolume->levels() && srcVolume->level(first)->desc().Width != top.Width)
            ++first;
        // Uses the same level matching as 2D textures, with depth also required to match; the
        // short-circuit order again keeps level(first) in range.
        if (srcVolume->format() != dstVolume->format() || !poolsOk(srcVolume->pool(), dstVolume->pool()) ||
            first == srcVolume->levels() || srcVolume->level(first)->desc().Height != top.Height ||
            srcVolume->level(first)->desc().Depth != top.Depth ||
            srcVolume->levels() - first < dstVolume->levels())
            return logged(r, D3DERR_INVALIDCALL);
        for (UINT k = 0; k < dstVolume->levels(); ++k)
            copyLevel(srcVolume->level(first + k)->pixels(), dstVolume->level(k)->pixels());
        return logged(r, D3D_OK);
    }
    return logged(r, D3DERR_INVALIDCALL);
}

HRESULT TraceDeviceImpl::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                             IDirect3DSurface9* pDestSurface) {
    TraceRecord& r = record(TraceCall::GetRenderTargetData, {obj(pRenderTarget), obj(pDestSurface)});
    TraceSurface* src = asTraceSurface(pRenderTarget);
    TraceSurface* dst = asTraceSurface(pDestSurface);
    // The whole surface is copied, so format, width and height must all match. Under strictRules
    // the source must be a render target and the destination must be in system memory.
    if (!src || !dst || src == dst || src->desc().Format != dst->desc().Format ||
        src->desc().Width != dst->desc().Width || src->desc().Height != dst->desc().Height)
        return logged(r, D3DERR_INVALIDCALL);
    if (ctx_->strictRules &&
        (!(src->desc().Usage & D3DUSAGE_RENDERTARGET) || dst->desc().Pool != D3DPOOL_SYSTEMMEM))
        return logged(r, D3DERR_INVALIDCALL);
    copyLevel(src->pixels(), dst->pixels());
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                     IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                     D3DTEXTUREFILTERTYPE Filter) {
    TraceRecord& r = record(TraceCall::StretchRect, {obj(pSourceSurface), rectArg(pSourceRect),
                                                     obj(pDestSurface), rectArg(pDestRect), u(Filter)});
    TraceSurface* src = asTraceSurface(pSourceSurface);
    TraceSurface* dst = asTraceSurface(pDestSurface);
    if (!src || !dst) return logged(r, D3DERR_INVALIDCALL);
    // Null rectangles default to whole surfaces taken from the descriptions, and are then checked
    // against memory.
    const RECT from = pSourceRect ? *pSourceRect : wholeRect(src->desc());
    const RECT to = pDestRect ? *pDestRect : wholeRect(dst->desc());
    if (!rectInside(from, *src) || !rectInside(to, *dst)) return logged(r, D3DERR_INVALIDCALL);
    // Only NONE, POINT and LINEAR pass, and stretch treats NONE and POINT alike, as nearest-pixel
    // sampling.
    if (Filter != D3DTEXF_NONE && Filter != D3DTEXF_POINT && Filter != D3DTEXF_LINEAR)
        return logged(r, D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& sd = src->desc();
    const D3DSURFACE_DESC& dd = dst->desc();
    // Block-compressed surfaces are refused on either side, because stretch works per pixel.
    if (src->pixels().compressed() || dst->pixels().compressed()) return logged(r, D3DERR_INVALIDCALL);
    if (ctx_->strictRules) {
        // Both in video memory; the destination is a render target or a
        // plain surface; a texture source must be a render-target texture.
        if (sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_DEFAULT) return logged(r, D3DERR_INVALIDCALL);
        // A surface with a container() must be a render target, on either side of the copy.
        if (dst->container() && !(dd.Usage & D3DUSAGE_RENDERTARGET)) return logged(r, D3DERR_INVALIDCALL);
        if (src->container() && !(sd.Usage & D3DUSAGE_RENDERTARGET)) return logged(r, D3DERR_INVALIDCALL);
        // A destination that is neither a render target nor has a container() only accepts a
        // rectangle of the source's size.
        if (!(dd.Usage & D3DUSAGE_RENDERTARGET) && !dst->container() &&
            (from.right - from.left != to.right - to.left || from.bottom - from.top != to.bottom - to.top))
            return logged(r, D3DERR_INVALIDCALL); // plain surfaces cannot stretch
    }
    const bool depth = dp::formatInfo(sd.Format).depth || dp::formatInfo(dd.Format).depth;
    // A depth format on either side takes this path. Here any rectangle pointer refuses the call,
    // even one spanning the whole surface, and state_.inScene must be false.
    if (depth) {
        // Whole depth surfaces of equal size and format only, outside a scene.
        if (sd.Format != dd.Format || pSourceRect || pDestRect || sd.Width != dd.Width ||
            sd.Height != dd.Height || state_.inScene)
            return logged(r, D3DERR_INVALIDCALL);
        copyLevel(src->pixels(), dst->pixels());
        return logged(r, D3D_OK);
    }
    // Bytes are copied without conversion, so the formats must be equal or both lie in the
    // A8R8G8B8/X8R8G8B8 pair.
    const bool bytesCompatible = sd.Format == dd.Format || sameLayout32(sd.Format, dd.Format);
    if (!bytesCompatible) return logged(r, D3DERR_INVALIDCALL);
    // With src == dst the rectangles may overlap; sampling from a snapshot keeps writes from
    // feeding later reads.
    if (src == dst) {
        // Overlapping copies within one surface go through a copy of it.
        const TracePixels copy = src->pixels();
        stretch(copy, from, dst->pixels(), to, Filter);
    } else {
        stretch(src->pixels(), from, dst->pixels(), to, Filter);
    }
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
    TraceRecord& r = record(TraceCall::ColorFill, {obj(pSurface), rectArg(pRect), u(color)});
    TraceSurface* surface = asTraceSurface(pSurface);
    if (!surface) return logged(r, D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& d = surface->desc();
    // Under strictRules the surface must be in video memory, and a surface with a container() must
    // also be a render target.
    if (ctx_->strictRules &&
        (d.Pool != D3DPOOL_DEFAULT || (surface->container() && !(d.Usage & D3DUSAGE_RENDERTARGET))))
        return logged(r, D3DERR_INVALIDCALL);
    const RECT rect = pRect ? *pRect : wholeRect(d);
    if (!rectInside(rect, *surface)) return logged(r, D3DERR_INVALIDCALL);
    // The rectangle is checked against memory before filling, and a false result from
    // traceFillRect is reported as an invalid call.
    return logged(r, traceFillRect(surface->pixels(), rect, color) ? D3D_OK : D3DERR_INVALIDCALL);
}

}  // namespace dp
