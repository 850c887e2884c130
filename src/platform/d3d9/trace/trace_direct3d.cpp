// A trace IDirect3D9: one adapter with a fixed mode list; CreateDevice
// makes trace devices (or fails on request, for start-up failure tests).

#include <array>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/resource_rules.h"
#include "platform/d3d9/trace/trace_args.h"
#include "platform/d3d9/trace/trace_device_impl.h"

namespace dp {

using namespace trace_args;

namespace {

struct ModeSize {
    UINT width;
    UINT height;
};

// The mode list offered for each accepted display format; EnumAdapterModes returns entry Mode at a
// fixed 60 Hz refresh, so Mode 4 gives 1280 by 720.
constexpr std::array<ModeSize, 9> kModes{{{640, 480},
                                          {800, 600},
                                          {1024, 768},
                                          {1152, 864},
                                          {1280, 720},
                                          {1280, 1024},
                                          {1600, 1200},
                                          {1680, 1050},
                                          {1920, 1080}}};

// The only adapter formats accepted; any other format gets a mode count of zero and fails
// EnumAdapterModes and CheckDeviceType.
bool displayFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5;
}

class TraceDirect3D9Impl final : public TraceDirect3D9 {
public:
    TraceLog& log() override { return log_; }
    // While result is a failure, CreateDevice returns it. With onlyWithFlags zero this applies to
    // every call; otherwise only to calls whose BehaviorFlags share at least one bit with it.
    // Setting a success code turns the injection off.
    void setCreateDeviceResult(HRESULT result, DWORD onlyWithFlags) override {
        createResult_ = result;
        failingFlags_ = onlyWithFlags;
    }
    // The most recently created device, held as a raw pointer without an AddRef.
    TraceDevice* lastDevice() const override { return lastDevice_; }

    ULONG AddRef() override { return ++refs_; }
    // refs_ starts at 1 for the creator. A Release at zero returns 0 without decrementing, so the
    // unsigned count cannot wrap, and the drop to zero deletes the object.
    ULONG Release() override {
        if (refs_ == 0) return 0;
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    UINT GetAdapterCount() override {
        log_.append(TraceCall::GetAdapterCount, {});
        return 1;
    }

    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override {
        log_.append(TraceCall::GetAdapterModeCount, {u(Adapter), u(Format)});
        return Adapter == 0 && displayFormat(Format) ? static_cast<UINT>(kModes.size()) : 0;
    }

    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override {
        TraceRecord& r = log_.append(TraceCall::EnumAdapterModes, {u(Adapter), u(Format), u(Mode)});
        if (!pMode || Adapter != 0 || !displayFormat(Format) || Mode >= kModes.size())
            return logged(r, D3DERR_INVALIDCALL);
        *pMode = D3DDISPLAYMODE{kModes[Mode].width, kModes[Mode].height, 60, Format};
        return logged(r, D3D_OK);
    }

    // Always 1920 by 1080 X8R8G8B8, which matches the last entry of kModes.
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override {
        TraceRecord& r = log_.append(TraceCall::GetAdapterDisplayMode, {u(Adapter)});
        if (!pMode || Adapter != 0) return logged(r, D3DERR_INVALIDCALL);
        *pMode = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
        return logged(r, D3D_OK);
    }

    // The device type is ignored. The back buffer may equal the adapter format, be D3DFMT_A8R8G8B8
    // or be D3DFMT_UNKNOWN; for example, an R5G6B5 adapter accepts an A8R8G8B8 back buffer but
    // refuses X8R8G8B8.
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
                            BOOL bWindowed) override {
        TraceRecord& r = log_.append(TraceCall::CheckDeviceType,
                                     {u(Adapter), u(AdapterFormat), u(BackBufferFormat), i32(bWindowed)});
        const bool ok = Adapter == 0 && displayFormat(AdapterFormat) &&
                        (BackBufferFormat == AdapterFormat || BackBufferFormat == D3DFMT_A8R8G8B8 ||
                         BackBufferFormat == D3DFMT_UNKNOWN);
        return logged(r, ok ? D3D_OK : D3DERR_NOTAVAILABLE);
    }

    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE, D3DFORMAT, DWORD Usage, D3DRESOURCETYPE RType,
                              D3DFORMAT CheckFormat) override {
        TraceRecord& r =
            log_.append(TraceCall::CheckDeviceFormat, {u(Adapter), u(Usage), u(RType), u(CheckFormat)});
        return logged(r, Adapter == 0 ? dp::checkDeviceFormat(Usage, CheckFormat) : D3DERR_NOTAVAILABLE);
    }

    // One quality level is written whenever pQualityLevels is non-null, even when the result is
    // D3DERR_NOTAVAILABLE; only D3DMULTISAMPLE_NONE on adapter 0 succeeds.
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) override {
        TraceRecord& r = log_.append(TraceCall::CheckDeviceMultiSampleType, {u(Adapter), u(MultiSampleType)});
        if (pQualityLevels) *pQualityLevels = 1;
        return logged(r,
                      Adapter == 0 && MultiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE);
    }

    // The adapter and render target formats are ignored; the match depends only on the depth flag
    // of the depth-stencil format.
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT DepthStencilFormat) override {
        TraceRecord& r = log_.append(TraceCall::CheckDepthStencilMatch, {u(Adapter), u(DepthStencilFormat)});
        return logged(r, Adapter == 0 && dp::formatInfo(DepthStencilFormat).depth ? D3D_OK
                                                                                  : D3DERR_NOTAVAILABLE);
    }

    // The shared caps are copied and DeviceType is overwritten with the requested type, so the
    // caps report whatever type the caller asked for.
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override {
        TraceRecord& r = log_.append(TraceCall::GetDeviceCaps, {u(Adapter), u(DeviceType)});
        if (!pCaps || Adapter != 0) return logged(r, D3DERR_INVALIDCALL);
        *pCaps = dp::deviceCaps();
        pCaps->DeviceType = DeviceType;
        return logged(r, D3D_OK);
    }

    // The steps run in this order: argument checks, clearing the output pointer, the injected
    // failure, construction, then the swap-chain check. On success pPresentationParameters is
    // overwritten with the device's own parameters, and the device is returned and remembered as
    // lastDevice_.
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override {
        TraceRecord& r = log_.append(TraceCall::CreateDevice, {u(Adapter), u(DeviceType), u(BehaviorFlags)});
        if (!pPresentationParameters || !ppReturnedDeviceInterface || Adapter != 0)
            return logged(r, D3DERR_INVALIDCALL);
        *ppReturnedDeviceInterface = nullptr;
        if (FAILED(createResult_) && (failingFlags_ == 0 || (BehaviorFlags & failingFlags_) != 0))
            return logged(r, createResult_);
        auto* device = new TraceDeviceImpl(*pPresentationParameters, this);
        // A device whose swap chain could not be set up is released again. The caller then sees
        // D3DERR_OUTOFVIDEOMEMORY with a null output pointer and unchanged parameters.
        if (!device->swapChainOk()) {
            device->Release();
            return logged(r, D3DERR_OUTOFVIDEOMEMORY);
        }
        *pPresentationParameters = device->presentParameters();
        *ppReturnedDeviceInterface = device;
        lastDevice_ = device;
        return logged(r, D3D_OK);
    }

private:
    // Private, so the object can only be destroyed through Release.
    ~TraceDirect3D9Impl() override = default;

    TraceLog log_;
    ULONG refs_ = 1;
    HRESULT createResult_ = D3D_OK;
    DWORD failingFlags_ = 0;
    TraceDevice* lastDevice_ = nullptr;
};

} // namespace

TraceDirect3D9* createTraceDirect3D9() {
    return new TraceDirect3D9Impl();
}

}  // namespace dp
