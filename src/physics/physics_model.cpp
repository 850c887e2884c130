#include "physics/physics_model.h"

namespace dp {

TokamakSimulation::~TokamakSimulation() {
    // Handles kept by scripts may outlive the simulation: they must not
    // reach it afterwards.
    for (PhysObjectHandle& handle : bodyHandles)
        if (handle)
            handle->simulation = nullptr;
    for (PhysEnvObjectHandle& handle : envHandles)
        if (handle)
            handle->simulation = nullptr;
}

BodyRecord* TokamakSimulation::body(const TokaObject* object) {
    if (!object || object->simulation != this || object->index < 0 ||
        static_cast<size_t>(object->index) >= bodies.size())
        return nullptr;
    return &bodies[static_cast<size_t>(object->index)];
}

} // namespace dp
