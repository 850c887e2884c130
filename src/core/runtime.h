#pragma once
// The shared state of one player instance (what a single-instance player
// would keep in globals).
//
// Everything that the design treats as a single instance (device, database,
// script host, demo, camera, trackers, caches) hangs off one Runtime. The
// player makes one; every test makes its own, so no two tests share a cache.
// Script functions reach it through the script engine's user data.

#include "core/count_cell_store.h"

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>

struct IDirect3DDevice9;
class RZDatabase;

namespace dp {

class Demo;
class ScriptHost;

struct QualitySettings {
    bool reduceLOD = false;
    bool pixShaders = true;
};

class Runtime {
public:
    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The chosen video mode; 800 x 600 until the setup dialog closes.
    int32_t screenWidth = 800;
    int32_t screenHeight = 600;
    QualitySettings quality;

    // Requests other parts make of the frame loop. seekSeconds has a second
    // meaning while scenes run: the playback sets it to the time of the scene
    // being called (music started from a scene seeks to that time), and a
    // seek request sets it to the target the next frame must show.
    float seekSeconds = 0.0f;
    bool seekRequested = false;
    bool endRequested = false;

    // Not owned: whoever builds the runtime (the player or a test) owns these
    // and keeps them alive as long as the runtime.
    IDirect3DDevice9* device = nullptr;
    RZDatabase* database = nullptr;
    ScriptHost* scriptHost = nullptr;
    Demo* demo = nullptr;

    // Count cells of resources made directly by code. Declared before the
    // per-subsystem state so that it is destroyed after it: handles kept in
    // that state write to their cells as they go.
    CountCellStore countCells;

    // Per-subsystem state (caches, registries, trackers, camera...), created
    // on first use and destroyed with the runtime. T must be default
    // constructible. Subsystems keep their own types; the runtime never needs
    // to know them.
    template <class T> T& get() {
        auto it = slots_.find(std::type_index(typeid(T)));
        if (it == slots_.end())
            it = slots_.emplace(std::type_index(typeid(T)), std::make_unique<Slot<T>>()).first;
        return static_cast<Slot<T>*>(it->second.get())->value;
    }

    // The state of type T if a subsystem made it already, else null.
    template <class T> T* find() {
        auto it = slots_.find(std::type_index(typeid(T)));
        return it == slots_.end() ? nullptr : &static_cast<Slot<T>*>(it->second.get())->value;
    }

private:
    struct SlotBase {
        virtual ~SlotBase() = default;
    };
    template <class T> struct Slot final : SlotBase {
        T value{};
    };
    std::unordered_map<std::type_index, std::unique_ptr<SlotBase>> slots_;
};

} // namespace dp
