#pragma once
// What every graphics resource made directly by code (not loaded through the
// database) shares: a fresh count cell from the runtime's store for each new
// handle. Script types holding such handles register with
// dp::registerValueType (script/registration_helpers.h).
//
//   SomeHandle handle;
//   dp::bindCreated(rt, handle, object);              // count 1, owns set

#include "core/runtime.h"

#include <cstdint>

namespace dp {

// A count cell at 0 for a new directly made resource; it stays valid for the
// runtime's life.
inline int32_t* takeCountCell(Runtime& rt) { return rt.countCells.take(); }

// Binds an empty handle to a directly made object with a fresh count cell
// and owns set. A null object leaves the handle empty.
template <class Handle, class Object> void bindCreated(Runtime& rt, Handle& handle, Object* object) {
    if (object)
        handle.bind(object, takeCountCell(rt), true);
}

} // namespace dp
