/*
 * Turns a parsed scene into one keyframe track per body and then into recording text. bakeTracks
 * builds a Bullet world holding the optional ground plane and one rigid body per cube, sphere or
 * box, advances it in fixed steps up to each keyframe time and reads back each of those bodies'
 * transforms; line, orbit and spin bodies get their pose from a closed formula at the same times.
 * bakeRecording then scans every track for a value float cannot hold, reports the first body that
 * has one, and writes sections for the bodies not hidden, with a count that includes the hidden
 * ones.
 */
#include "bake_recording.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace dp::physbake {
namespace {

bool isSimulated(const BodyDescription& body) {
    return body.kind == BodyKind::Cube || body.kind == BodyKind::Sphere || body.kind == BodyKind::Box;
}

int keyframeCount(const BakeScene& scene) { return static_cast<int>(std::floor(scene.duration * scene.rate + 0.5)) + 1; }

// Times, positions and rotations grow together, so index k in each belongs to the same keyframe.
void addKeyframe(BakedTrack& track, double time, const btVector3& p, const btQuaternion& q) {
    track.times.push_back(static_cast<float>(time));
    track.positions.push_back({p.x(), p.y(), p.z()});
    // Bullet's quaternion goes out as it is: the row-vector rotation matrix
    // the player builds from it turns points the way Bullet's does.
    track.rotations.push_back({q.x(), q.y(), q.z(), q.w()});
}

// Rounds once; a value beyond float (a cast would be undefined) becomes
// infinite so that the check before writing refuses it.
float toFloat(double value) {
    if (std::abs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Formula bodies, computed in double and rounded once.
void addFormulaKeyframe(BakedTrack& track, const BodyDescription& body, double time) {
    std::array<double, 3> p = body.position;
    std::array<double, 4> q = body.rotation;
    // Simulated kinds never reach this function from bakeTracks; any other kind keeps its
    // described pose.
    switch (body.kind) {
    case BodyKind::Line:
        for (int a = 0; a < 3; ++a)
            p[a] += body.velocity[a] * time;
        break;
    case BodyKind::Orbit: {
        // The body circles its position in the x-z plane. Example: period 4, phase 0, time 1 gives
        // angle pi/2, so x is unchanged and z grows by radius.
        const double angle = 2 * std::numbers::pi * time / body.period + body.phase;
        p[0] += body.radius * std::cos(angle);
        p[2] += body.radius * std::sin(angle);
        break;
    }
    case BodyKind::Spin: {
        // Axis-angle quaternion with rate in radians per second, replacing the described rotation
        // rather than composing with it; the parser refuses a zero axis, so length is above 0.
        // Example: rate pi, time 1 gives half = pi/2 and q = (unit axis, 0), a half turn.
        const double length = std::sqrt(body.axis[0] * body.axis[0] + body.axis[1] * body.axis[1] + body.axis[2] * body.axis[2]);
        const double half = body.rate * time / 2;
        const double s = std::sin(half) / length;
        q = {body.axis[0] * s, body.axis[1] * s, body.axis[2] * s, std::cos(half)};
        break;
    }
    default:
        break;
    }
    track.times.push_back(static_cast<float>(time));
    track.positions.push_back({toFloat(p[0]), toFloat(p[1]), toFloat(p[2])});
    track.rotations.push_back({toFloat(q[0]), toFloat(q[1]), toFloat(q[2]), toFloat(q[3])});
}

btVector3 toBullet(const std::array<double, 3>& v) {
    return {static_cast<btScalar>(v[0]), static_cast<btScalar>(v[1]), static_cast<btScalar>(v[2])};
}

// The Bullet world and everything it points at, released in reverse order.
class SimulatedWorld {
public:
    // The initialiser list relies on configuration_, broadphase_ and solver_ being declared before
    // world_, so they exist when the world is built. The ground is a mass-0 plane facing +y at
    // groundHeight.
    explicit SimulatedWorld(const BakeScene& scene)
        : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &solver_, &configuration_) {
        world_.setGravity(toBullet(scene.gravity));
        if (scene.hasGround) {
            auto& shape = shapes_.emplace_back(
                std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), static_cast<btScalar>(scene.groundHeight)));
            btRigidBody& ground = addBody(*shape, 0, btTransform::getIdentity());
            ground.setFriction(static_cast<btScalar>(scene.groundFriction));
            ground.setRestitution(static_cast<btScalar>(scene.groundRestitution));
        }
    }
    // Bodies leave the world here because bodies_ is destroyed before world_, which would
    // otherwise keep pointers to freed bodies.
    ~SimulatedWorld() {
        for (auto& body : bodies_)
            world_.removeRigidBody(body.get());
    }
    // The world holds addresses of the members, so a copy would point into the original.
    SimulatedWorld(const SimulatedWorld&) = delete;
    SimulatedWorld& operator=(const SimulatedWorld&) = delete;

    // size is a full extent: a box gets half of each side, a sphere gets half of size[0] as its
    // radius. The rotation arrives normalised from the parser.
    btRigidBody& add(const BodyDescription& described) {
        const btVector3 half = toBullet(described.size) * btScalar(0.5);
        if (described.kind == BodyKind::Sphere)
            shapes_.push_back(std::make_unique<btSphereShape>(half.x()));
        else
            shapes_.push_back(std::make_unique<btBoxShape>(half));
        const btQuaternion rotation(static_cast<btScalar>(described.rotation[0]), static_cast<btScalar>(described.rotation[1]),
                                    static_cast<btScalar>(described.rotation[2]), static_cast<btScalar>(described.rotation[3]));
        btRigidBody& body =
            addBody(*shapes_.back(), static_cast<btScalar>(described.mass), btTransform(rotation, toBullet(described.position)));
        body.setFriction(static_cast<btScalar>(described.friction));
        body.setRestitution(static_cast<btScalar>(described.restitution));
        body.setLinearVelocity(toBullet(described.velocity));
        body.setAngularVelocity(toBullet(described.angularVelocity));
        return body;
    }

    // Exactly one step of the given length (no sub-stepping, no interpolation).
    void step(double seconds) { world_.stepSimulation(static_cast<btScalar>(seconds), 0); }

private:
    // Mass 0 leaves the inertia at zero, which Bullet treats as a static body. With no motion
    // state the pose is read from the centre-of-mass transform. The returned reference stays valid
    // as bodies_ grows, since each body lives in its own allocation.
    btRigidBody& addBody(btCollisionShape& shape, btScalar mass, const btTransform& start) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform = start;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_.addRigidBody(bodies_.back().get());
        return *bodies_.back();
    }

    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

// Returns the first keyframe index with any non-finite time, position or rotation component, or -1
// when all are finite. Formula tracks get infinities from toFloat; simulated ones from the
// solver's own results.
int firstNonFinite(const BakedTrack& track) {
    for (size_t k = 0; k < track.size(); ++k) {
        bool finite = std::isfinite(track.times[k]);
        for (float v : track.positions[k])
            finite = finite && std::isfinite(v);
        for (float v : track.rotations[k])
            finite = finite && std::isfinite(v);
        if (!finite)
            return static_cast<int>(k);
    }
    return -1;
}

} // namespace

std::vector<BakedTrack> bakeTracks(const BakeScene& scene) {
    const int keyframes = keyframeCount(scene);
    // Sized to every body, hidden or formula-driven, so tracks[i] always belongs to
    // scene.bodies[i].
    std::vector<BakedTrack> tracks(scene.bodies.size());
    for (BakedTrack& track : tracks) {
        track.times.reserve(static_cast<size_t>(keyframes));
        track.positions.reserve(static_cast<size_t>(keyframes));
        track.rotations.reserve(static_cast<size_t>(keyframes));
    }

    SimulatedWorld world(scene);
    std::vector<std::pair<size_t, btRigidBody*>> simulated;
    for (size_t i = 0; i < scene.bodies.size(); ++i)
        if (isSimulated(scene.bodies[i]))
            simulated.emplace_back(i, &world.add(scene.bodies[i]));

    // The header gives the step as 1/240 s.
    const double step = 1 / kStepsPerSecond;
    long long stepsDone = 0;
    for (int k = 0; k < keyframes; ++k) {
        const double time = k / scene.rate;
        // Keyframe k shows the world after the step nearest its time.
        const auto stepsWanted = static_cast<long long>(std::floor(time * kStepsPerSecond + 0.5));
        for (; stepsDone < stepsWanted; ++stepsDone)
            world.step(step);
        for (const auto& [index, body] : simulated) {
            const btTransform& transform = body->getCenterOfMassTransform();
            addKeyframe(tracks[index], time, transform.getOrigin(), transform.getRotation());
        }
        for (size_t i = 0; i < scene.bodies.size(); ++i)
            if (!isSimulated(scene.bodies[i]))
                addFormulaKeyframe(tracks[i], scene.bodies[i], time);
    }
    return tracks;
}

bool bakeRecording(const BakeScene& scene, std::string& text, std::string& error) {
    std::vector<BakedTrack> tracks = bakeTracks(scene);
    std::vector<BakedTrack> sections;
    for (size_t i = 0; i < tracks.size(); ++i) {
        // The first body with a bad value stops the bake; the message names its scene index,
        // source line and the time of the failing keyframe.
        if (const int k = firstNonFinite(tracks[i]); k >= 0) {
            error = "body " + std::to_string(i) + " (line " + std::to_string(scene.bodies[i].line) +
                    ") leaves the float range at " + std::to_string(tracks[i].times[static_cast<size_t>(k)]) + " s";
            return false;
        }
        // Hidden bodies are still simulated and checked, so they can push visible ones, but get no
        // section; the count passed on still includes them.
        if (!scene.bodies[i].hidden)
            sections.push_back(std::move(tracks[i]));
    }
    text = writeBakedRecording(static_cast<int32_t>(scene.bodies.size()), sections);
    return true;
}

} // namespace dp::physbake
