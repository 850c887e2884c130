#pragma once
// The small helpers every file of the trace backend records calls with:
// arguments as trace values, and the result written into the record.

#include "platform/d3d9/trace/trace_log.h"

namespace dp::trace_args {

inline TraceValue obj(const IUnknown* p) { return TraceValue{p}; }
inline TraceValue u(DWORD v) { return TraceValue{v}; }
inline TraceValue i32(INT v) { return TraceValue{v}; }
inline TraceValue rectArg(const RECT* r) { return r ? TraceValue{*r} : TraceValue{}; }
inline TraceValue boxArg(const D3DBOX* b) { return b ? TraceValue{*b} : TraceValue{}; }

inline HRESULT logged(TraceRecord& record, HRESULT hr) {
    record.result = hr;
    return hr;
}

}  // namespace dp::trace_args
