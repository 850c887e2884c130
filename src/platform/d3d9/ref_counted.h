#pragma once
// Reference counting for the objects our Direct3D and D3DX stand-ins hand
// out: created with one reference, deleted when the last one is released.
// The trace backend keeps its own, which also refuses a release too many.

#include <atomic>

#include "platform/d3d9/windows_types.h"

namespace dp {

template <class I> class RefCounted : public I {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~RefCounted() override = default;
    std::atomic<ULONG> refs_{1};
};

} // namespace dp
