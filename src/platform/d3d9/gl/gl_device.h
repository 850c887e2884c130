#pragma once
// The Direct3D 9 device on OpenGL 3.3 core.
//
// Direct3D's conventions on GL: pictures are stored top row first (Direct3D
// row y is GL row y), so textures upload without flipping and render targets
// sample the right way up; the vertex stage flips clip-space y and shifts by
// half a pixel (pixel centres on integers); Present flips once into the
// window. Depth is 0..1 through ARB_clip_control, or remapped in the shaders
// where it is missing. Front faces are Direct3D's clockwise ones.
//
// Draws from memory are batched, as Direct3D runtimes do: consecutive
// DrawPrimitiveUP calls of point, line or triangle lists with the same
// layout, stride and state, whose vertices lie one after the other in the
// streaming ring, become one GL draw. The held draw is issued before
// anything could observe it or change what it draws with, at these choke
// points and nowhere else:
//  - the GL state cache, before any state call reaches GL (program, vertex
//    array, textures, samplers, raster state, framebuffer);
//  - cache(), the way to GL for everything outside the draw path (clears,
//    copies, read-back, present, resource uploads, locks and deletion);
//  - uniform uploads, the streaming ring before it fences, wraps or grows,
//    and every draw that does not join the batch (prepareDraw).
// A held draw reads the ring, the bound textures and the render target;
// vertex and index buffers of the caller are not among them, so their locks
// need not issue it.

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/gl/ff_key.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_device_api.h"
#include "platform/d3d9/gl/gl_resources.h"
#include "platform/d3d9/gl/gl_state_cache.h"
#include "platform/d3d9/gl/stream_buffer.h"

namespace dp::gl {

class GlDirect3D;

static_assert(kMaxStages == static_cast<int>(kTextureStages) && kMaxLights == static_cast<int>(kMaxActiveLights),
              "the fixed-function key covers the rulebook's stages and lights");

// Uniform groups, each uploaded to a program only when its version moved.
enum UniformGroup : int {
    kGroupTransform = 0,  // world-view and normal matrices
    kGroupProjection,
    kGroupTexMatrix,
    kGroupViewport,
    kGroupLights,
    kGroupMaterial,
    kGroupFog,
    kGroupFactor,      // texture factor
    kGroupAlphaRef,
    kGroupStageConst,  // D3DTSS_CONSTANT of each stage
    kGroupClipPlane,
    kGroupPoint,       // point size, its limits and scale factors
    kGroupCount
};

struct FfProgram {
    GLuint program = 0;
    uint64_t versions[kGroupCount] = {};
    GLint worldView = -1, normalMat = -1, proj = -1, texMat = -1, viewport = -1, depthRange = -1, clipPlane = -1,
          fog = -1;
    GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPos = -1, lightDir = -1, lightAtt = -1,
          lightSpot = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, globalAmbient = -1;
    GLint tfactor = -1, stageConst = -1, alphaRef = -1, fogColor = -1, fogFrag = -1;
    GLint point = -1, pointScale = -1;
};

// The float registers of one stage changed since the last upload of its
// constants, and the program that upload went to: that program needs only
// the changed range, any other all registers.
struct DirtyRegisters {
    UINT low = 0, high = 0; // [low, high)
    bool others = false;    // integer or boolean registers changed
    const void* program = nullptr;
    void mark(UINT start, UINT count) {
        if (count == 0) return;
        if (low >= high) {
            low = start;
            high = start + count;
        } else {
            low = std::min(low, start);
            high = std::max(high, start + count);
        }
    }
    void uploadedTo(const void* p) {
        low = high = 0;
        others = false;
        program = p;
    }
};

// A program of an effect's shader and a fixed-function stage: the shader
// (0 for none) of each side and the fixed-function state key.
struct MixedKey {
    uint64_t vs = 0, ps = 0;
    FfKey ff;
    bool operator==(const MixedKey& o) const { return vs == o.vs && ps == o.ps && ff == o.ff; }
};
struct MixedKeyHash {
    size_t operator()(const MixedKey& k) const { return FfKeyHash{}(k.ff) ^ (k.vs * 0x9E3779B97F4A7C15ull) ^ (k.ps << 1); }
};

// A linked program of GLSL shaders from an effect.
struct UserProgram {
    GLuint program = 0;
    GLint vsConst = -1, psConst = -1, vsConstI = -1, psConstI = -1, vsConstB = -1, psConstB = -1, posFixup = -1;
    GLint alphaTest = -1, clipPlane = -1;
    uint64_t vsVersion = 0, psVersion = 0, fixupVersion = 0, clipVersion = 0;
    // The constant arrays' elements have consecutive locations (as Mesa
    // gives them), so a range of registers can be sent on its own.
    bool vsConstRanges = false, psConstRanges = false;
    // With one fixed-function stage: that stage's uniforms.
    std::unique_ptr<FfProgram> ff;
    float alphaFunc = -1.0f, alphaRef = -1.0f; // what dp_AlphaTest holds
};

class GlDevice final : public RefCounted<IDirect3DDevice9> {
public:
    GlDevice(GlDirect3D* parent, std::unique_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params,
             HWND focus, DWORD behavior);
    ~GlDevice() override;
    // Second stage of construction: back buffer, depth buffer, GL objects.
    bool init(std::string* error);

    // --- IDirect3DDevice9 ---
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(UINT, D3DGAMMARAMP* pRamp) override;

    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;

    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                        const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT GetScissorRect(RECT* pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override { return st_.softwareVertexProcessing; }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;

    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const INT* pConstantData, UINT Vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT StartRegister, INT* pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const INT* pConstantData, UINT Vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT StartRegister, INT* pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;

    // --- for resources and the entry points ---
    // GL access for everything but the draw path: issues the held draw first.
    GlStateCache& cache() {
        flushBatch();
        return cache_;
    }
    // Issues the held batch of draws from memory, if any.
    void flushBatch() {
        if (batch_.vertices) issueBatch();
    }
    // A texture's content changed behind the device (mipmaps to rebuild).
    void texturesChanged() { samplersDirty_ = true; }
    GlContext& context() { return *context_; }
    const ContextCaps& caps() const { return context_->caps(); }
    void addChild(GlDeviceChild* child) { children_.insert(child); }
    void removeChild(GlDeviceChild* child) { children_.erase(child); }
    // Called by resources before their GL objects die.
    void forgetTexture(GLuint texture);
    void forgetSurface(GlSurface* surface);
    void forgetBuffer(GLuint buffer);
    bool readBackBuffer(std::vector<uint8_t>& rgba, int* width, int* height);
    // The queued read-back through a pair of pixel buffer objects
    // (gl_device_readback.cpp; see gl_device_api.h).
    bool startBackBufferRead();
    bool finishBackBufferRead(std::vector<uint8_t>& rgba, int* width, int* height);
    // A framebuffer with the surface as colour (or depth) attachment, for
    // copies and read-back. Leaves it bound as the cache's framebuffer.
    GLuint framebufferFor(GlSurface* color, GlSurface* depth);
    GlDeviceStats stats() const;
    uint64_t nextId() { return ++idCounter_; }

private:
    // The description of where each attribute comes from, for the VAO cache.
    struct VertexInput {
        uint64_t layoutId = 0;      // fvf (with a tag) or declaration id
        GLuint buffers[4] = {};
        UINT offsets[4] = {};
        UINT strides[4] = {};
        GLuint indexBuffer = 0;
        bool operator==(const VertexInput&) const = default;
    };
    struct VertexInputHash {
        size_t operator()(const VertexInput& v) const;
    };

    void setDefaultStates();
    void markFfDirty() { ffDirty_ = true; }
    void bump(UniformGroup g) { ++groupVersion_[g]; }
    void updateTargetFramebuffer();
    void applyRasterState();
    // Applies the state for a draw. A draw that may join the held batch
    // passes mayJoinBatch; every other draw issues the batch first.
    bool prepareDraw(D3DPRIMITIVETYPE type, bool& usedUserProgram, bool mayJoinBatch = false);
    float pointSize() const;
    // The far end of the viewport's depth range as drivers use it: a MaxZ
    // not above MinZ (an empty or reversed range) becomes MinZ + 0.001.
    float depthRangeFar() const {
        return st_.viewport.MaxZ > st_.viewport.MinZ ? st_.viewport.MaxZ : st_.viewport.MinZ + 0.001f;
    }
    void issueBatch();
    static void flushHook(void* self) { static_cast<GlDevice*>(self)->flushBatch(); }
    void buildFfKey();
    FfProgram* ffProgram();
    void uploadFfUniforms(FfProgram& p);
    void computeDerived();
    void bindTextures();
    // Whether a stage in use samples the texture of render target 0.
    bool samplesCurrentTarget() const;
    GLuint samplerFor(DWORD stage);
    UserProgram* userProgram();
    UserProgram* mixedProgram();
    // Both stages from an effect, unless fog follows the pixel shader
    // (below model 3) or colours are shaded flat, which the mixed program
    // adds.
    UserProgram* programForShaders() {
        const bool fogAfter = st_.renderStates[D3DRS_FOGENABLE] && ps() && ps()->belowModel3;
        const bool flat = st_.renderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        return vs() && ps() && !fogAfter && !flat ? userProgram() : mixedProgram();
    }
    void findUserUniforms(UserProgram& p);
    void findFfUniforms(FfProgram& p);
    void uploadUserUniforms(UserProgram& p);
    void drawArrays(D3DPRIMITIVETYPE type, UINT primitives, GLint first, GLsizei vertices);
    // Direct3D draws the last pixel of a line while D3DRS_LASTPIXEL is TRUE
    // (its default); GL's diamond-exit rule never does. These draw the end
    // vertices once more as one-pixel points after a line draw.
    bool drawsLastPixels(D3DPRIMITIVETYPE type) const;
    void drawLineEnds(D3DPRIMITIVETYPE type, GLint first, GLsizei vertices);
    void drawLineEndsIndexed(D3DPRIMITIVETYPE type, GLsizei indices, GLenum indexType, size_t offset, size_t indexSize,
                             GLint baseVertex);
    struct AttribFormat {
        GLuint loc;
        GLint size;
        GLenum type;
        GLboolean norm;
        GLuint offset;  // within the vertex
        int stream;
    };
    static constexpr uint64_t kFvfLayoutTagValue = 1ull << 62;
    std::vector<AttribFormat> attribFormats(DWORD fvf, const GlVertexDeclaration* decl);
    GLuint vaoFor(const VertexInput& input, DWORD fvf, const GlVertexDeclaration* decl);
    void bindUserPointerInput(UINT stride, bool indexed);
    bool bindStreams(GLuint indexBuffer, GLint* baseVertexAdjust);
    GLuint linkProgram(const std::string& vs, const std::string& fs, std::string* log);
    void releaseAll();
    void presentToWindow();
    void resetViewportToTarget();
    // What a stored transform means for the derived matrices and uniforms.
    void transformChanged(DWORD state, bool wasOrtho);

    GlDirect3D* parent_;
    std::unique_ptr<GlContext> context_;
    D3DPRESENT_PARAMETERS params_;
    HWND focus_;
    DWORD behavior_;
    GlStateCache cache_;
    StreamBuffer stream_;
    std::set<GlDeviceChild*> children_;
    uint64_t idCounter_ = 0;

    // Direct3D state, kept by the rulebook (device_state.h); the fields
    // below it are what the GL side derives from it.
    DeviceState st_;
    GlTextureBase* textureStores_[kPixelSamplers] = {};  // of st_.textures, for sampling
    uint64_t vsConstVersion_ = 1, psConstVersion_ = 1;
    DirtyRegisters vsDirty_, psDirty_;
    GlVertexDeclaration* decl() const { return static_cast<GlVertexDeclaration*>(st_.vertexDeclaration); }
    GlVertexShader* vs() const { return static_cast<GlVertexShader*>(st_.vertexShader); }
    GlPixelShader* ps() const { return static_cast<GlPixelShader*>(st_.pixelShader); }
    GlIndexBuffer* indices() const { return static_cast<GlIndexBuffer*>(st_.indices); }
    GlVertexBuffer* streamBuffer(int n) const { return static_cast<GlVertexBuffer*>(st_.streams[n].buffer); }
    GlSurface* renderTargets_[kRenderTargets] = {};
    GlSurface* depthStencil_ = nullptr;
    GlSurface* backBuffer_ = nullptr;
    GlSurface* autoDepth_ = nullptr;
    D3DGAMMARAMP gamma_{};

    // Derived and cached GL-side state.
    bool ffDirty_ = true;
    bool rasterDirty_ = true;
    bool targetDirty_ = true;
    uint8_t worldViewDirty_ = 0xF;  // bit i: world matrix i (or the view) changed since derived
    bool clipPlaneDirty_ = true;
    bool samplersDirty_ = true;
    bool pointDraw_ = false;  // the draw being prepared is a point list
    FfKey key_{};
    FfProgram* currentFf_ = nullptr;
    uint64_t groupVersion_[kGroupCount] = {};
    std::unordered_map<FfKey, std::unique_ptr<FfProgram>, FfKeyHash> ffPrograms_;
    std::unordered_map<uint64_t, std::unique_ptr<UserProgram>> userPrograms_;
    std::unordered_map<MixedKey, std::unique_ptr<UserProgram>, MixedKeyHash> mixedPrograms_;
    std::unordered_map<VertexInput, GLuint, VertexInputHash> vaos_;
    uint64_t ringGeneration_ = 0;          // of the streaming ring's buffers
    std::vector<GLuint> ringBuffers_;      // that vertex arrays may name
    std::unordered_map<uint64_t, GLuint> samplerObjects_;
    std::map<std::pair<GlSurface*, GlSurface*>, GLuint> fbos_;
    std::vector<const LightSlot*> activeLights_;
    float worldView_[4][16] = {}, normalMat_[4][16] = {};
    float viewClipPlane_[4] = {};
    GLuint blitFbo_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;

    // The held draw from memory: `vertices` vertices from `first` (in
    // strides) of the ring's chunk `buffer`, ending at byte `end`.
    struct PendingBatch {
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT stride = 0;
        uint64_t layout = 0;
        GLuint buffer = 0;
        GLint first = 0;
        GLsizei vertices = 0;
        size_t end = 0;
    };
    PendingBatch batch_;
    uint64_t texturesBoundGeneration_ = ~0ull;
    int texturesBoundUnits_ = -1;
    // The last vertex input of draws from memory, to skip the hash lookup.
    VertexInput lastUpInput_{};
    // Reused by the line-end draws, so they allocate only when a longer list comes.
    std::vector<GLint> lineEndFirsts_;
    std::vector<GLsizei> lineEndCounts_;
    std::vector<const void*> lineEndStarts_;
    std::vector<GLint> lineEndBases_;
    GLuint lastUpVao_ = 0;

    // Back-buffer copies queued by startBackBufferRead, oldest at
    // readFirst_: a pair, so one frame's copy can be in flight while the
    // next frame renders.
    struct PixelReadSlot {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        size_t bytes = 0;
        int width = 0, height = 0;
        bool opaque = false; // the back buffer has no alpha: report 255
    };
    std::array<PixelReadSlot, 2> readSlots_{};
    size_t readFirst_ = 0, readsQueued_ = 0;
    void releaseReadSlots();

    // Statistics.
    uint64_t glDraws_ = 0;
    uint64_t programLookups_ = 0, programCompiles_ = 0, draws_ = 0, otherGlCalls_ = 0;
};

}  // namespace dp::gl
