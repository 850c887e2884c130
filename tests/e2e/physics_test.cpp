// Baked physics through the real player: a scene plays its own recording
// (found by the scene's name), a scene without one prints the failsafe line
// on standard output each step, and every physics declaration compiles
// under --check.
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

namespace {

using e2e::DataSetDir;

// Two cubes, the second hidden before loading; one sprite.
const char* const kBuild = "physicEngine e; physObject a, b, c;\n"
                           "void init() {\n"
                           "  e = createPhysicEngine(vector3(0, -9.8, 0), 0.01);\n"
                           "  e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), a);\n"
                           "  e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), b);\n"
                           "  texture none;\n"
                           "  e.addObjectForSprite(none, vector3(0, 0, 0), vector3(0, 0, 0), 1, c);\n"
                           "  b.setInvisible(1);\n"
                           "  e.loadBakedPhysics();\n"
                           "}\n"
                           "void render(float t) { e.step(t); e.renderBakedTrails(0, 0.1, 4, t, 0.5); }\n";

TEST(Physics, ScenesFindTheirRecordingByName) {
    DataSetDir dir("physics-play");
    dir.writePicture("splash.jpg");
    // Both scenes use the same scriplet and run over the same span. drop has drop.baked beside it
    // and lost has no lost.baked, so only the scene name tells them apart.
    dir.write("main.demo", "3\n1\n2\ndrop phys.as 0 -1 0 0 0\nlost phys.as 0 -1 0 0 0\n0\n");
    dir.write("phys.as", kBuild);
    // Sections for bodies 0 and 2 only.
    dir.write("drop.baked", "3\n2\n0 0 2 0 0 0 0 1\n1 0 0.5 0 0 0 0 1\n"
                            "2\n0 1 1 1 0 0 0 1\n1 -1 1 1 0 0 0 1\n");
    // Three frames at 10 fps. In each frame, lost's render calls step and then renderBakedTrails,
    // and each call prints one failsafe line, which gives the six lines expected on standard
    // output.
    e2e::ProcessResult r =
        e2e::runPlayer({"--headless", "--fps", "10", "--frames", "3", "--mode", "64x48", "main.demo"}, dir.path());
    // Even though lost has no recording, the run plays to its last frame and exits 0.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the scene without a recording refuses to draw: two calls a frame.
    EXPECT_EQ(r.out, "stepBaked failsafe\nstepBaked failsafe\nstepBaked failsafe\n"
                     "stepBaked failsafe\nstepBaked failsafe\nstepBaked failsafe\n");
    // The missing recording is reported on standard error by its file name, while drop.baked,
    // which loads, is never named there.
    EXPECT_NE(r.err.find("lost.baked: no such recording"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("drop.baked"), std::string::npos) << r.err;
}

TEST(Physics, EveryDeclarationCompilesUnderCheck) {
    DataSetDir dir("physics-check");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n1\nall all.as 0 -1 0 0 0\n0\n");
    // render holds every physics call, and nothing is checked beyond exit 0, so each call only has
    // to compile. The handles come both as globals and as locals, as with j and k, and vectorN is
    // built with a size argument. The last line copies each of the four handle types, so their
    // copy construction must compile too.
    dir.write("all.as",
              "physicEngine e; physObject a, d; physEnvObject env; physJoint j;\n"
              "void render(float t) {\n"
              "  mesh m; texture tx; effect fx; vectorN v(48); matrix4 mat; quaternion q; vector3 o;\n"
              "  e = createPhysicEngine(vector3(0, -9.8, 0), 0.01);\n"
              "  e.step(t); e.setRenderEffect(fx); e.setFlagZSortSprites(1); e.setDebugDisplay(1);\n"
              "  e.bake(0, 1, 2); e.registerBakedImpulse(a, 0.5, o); e.loadBakedPhysics(); e.setMaterial(1, 2);\n"
              "  e.addObjectForMesh(m, o, o, vector3(1, 1, 1), a);\n"
              "  e.addObjectForSprite(tx, o, o, 2.0, a);\n"
              "  e.addObjectForTexturedCube(o, o, a);\n"
              "  e.addCustomObjectForMesh(m, o, vector3(1, 1, 1), a);\n"
              "  e.removeObject(a); e.addEnvironmentBox(o, o, q);\n"
              "  e.addEnvObjectForMesh(m, o, o, vector3(1, 1, 1), env); e.removeEnvObject(env);\n"
              "  e.getObjectCoords(0, 0, v, 0); e.getObjectByIndex(1, d);\n"
              "  physJoint k; e.createJoint(a, o, d, o, k); e.createJointWorld(a, j);\n"
              "  e.applyAllCubeUVs(v); e.renderBakedTrails(0, 0.1, 8, t, 1);\n"
              "  e.setTrailVelocity(o); e.setTrailYRot(o, 0.5);\n"
              "  a.addBoxGeometry(o, o); a.addSphereGeometry(o, 1); a.setMass(1);\n"
              "  a.setInertiaTensorBoxAndMass(o, 1); a.setVelocity(o); a.setAngularMomentum(o);\n"
              "  a.setRotation(q); a.setForce(o); a.setTorque(o); a.applyImpulse(o);\n"
              "  a.applyImpulseToPoint(o, o); a.applyTwist(o); a.setGravityEnable(0);\n"
              "  a.setBaseTexture(tx); a.setCustomEffect(fx); a.changeCubeFacetTexture(1, tx);\n"
              "  a.changeCubeFacetTextureMatrix(2, mat); a.changeCubeUVs(v, 16); a.setInvisible(0);\n"
              "  env.setPosition(o); j.setLength(1);\n"
              "  physicEngine copy = e; physObject other = a; physEnvObject env2 = env; physJoint j2 = j;\n"
              "}\n");
    // --check gets no mode, step or frame count; the description is all it is given.
    e2e::ProcessResult r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace
