// Baked physics playback through the trace device: a scriplet building a
// world through the real script host, the cube batch, face-by-face cubes, the
// failsafe, handles outliving their simulation, trail points.
#include "api/register_script_api.h"
#include "core/runtime.h"
#include "graphics/effects.h"
#include "physics/physics_cube.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "physics/physics_playback.h"
#include "resources/rz_database.h"
#include "scene/camera_state.h"
#include "scene/scene_context.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using dp::TraceCall;
using dp::TraceRecord;
using dp::traceCallIsQuery;

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

// Each test gets a runtime wired to the trace device and a filesystem database, a script log held
// in memory, and a script host with the full script API registered. The scene is named after the
// test, so the recording and effect files written under that name stay apart.
class PhysicsPlaybackTest : public TraceDeviceTest {
protected:
    void SetUp() override {
        TraceDeviceTest::SetUp();
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        // The fixture owns the database and the runtime holds only a raw pointer to it, so
        // TearDown can choose when it is destroyed.
        database = std::make_unique<RZDatabaseFilesystem>();
        rt->database = database.get();
        // A scene (and recording file) per test: ctest runs them side by side.
        scene = testing::UnitTest::GetInstance()->current_test_info()->name();
        // loadBakedPhysics reads the scene name plus ".baked": the file writeRecording makes and
        // TearDown deletes.
        rt->get<dp::SceneContext>().currentSceneName = scene;
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        log.toStderr = false;
        // Lines are kept in memory and not printed, so a test can check that a scriplet logged
        // nothing.
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) { dp::registerScriptApi(engine, h); });
    }
    void TearDown() override {
        // The script host goes before the runtime it was built on.
        host.reset();
        rt.reset();
        // The database caches the effects a test loads, and an effect holds
        // the device: it goes before the device, as in the player.
        database.reset();
        // The recording is deleted even when the test never wrote one; std::remove then just
        // fails.
        std::remove((scene + ".baked").c_str());
        TraceDeviceTest::TearDown();
    }
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        // Every scriplet gets an empty render(float) appended before compiling, and the compiler's
        // errors are shown with the failed expectation.
        const bool ok = dp::compileScriplet(errors, (source + "\nvoid render(float t) {}\n").c_str(), *host, name);
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    // Binary mode writes the text byte for byte, with no line-end translation.
    void writeRecording(const std::string& text) const { std::ofstream(scene + ".baked", std::ios::binary) << text; }
    // Cube batches, single cube faces, sprite batches and trail tubes all draw through
    // DrawPrimitiveUP; mesh bodies do not.
    std::vector<const TraceRecord*> draws() const { return device->log().filter(TraceCall::DrawPrimitiveUP); }

    std::string scene;
    std::unique_ptr<RZDatabaseFilesystem> database;
    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<dp::ScriptHost> host;
};

// Two keyframes: (0, 0, 0) at time 0, (2, 0, 0) at time 1, no turn.
dp::BakedTrack slide() {
    // Positions blend linearly between the two keyframes: at time 0.25 the body is at (0.5, 0, 0)
    // and at 0.5 it is at (1, 0, 0), as the tests below expect.
    dp::BakedTrack t;
    t.times = {0, 1};
    t.positions = {{0, 0, 0}, {2, 0, 0}};
    t.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    return t;
}

TEST_F(PhysicsPlaybackTest, ScripletCallingEveryDeclarationCompilesAndPlays) {
    // Body 1 is hidden before loading: the recording has sections for 0 and 2.
    writeRecording(dp::writeBakedRecording(3, {slide(), slide()}));
    // The recording declares three bodies and holds two sections; body b is hidden, so the
    // sections go to bodies 0 and 2.
    ASSERT_TRUE(compile("s", R"(
physicEngine e;
physObject a, b, c, d;
physEnvObject env;
physJoint j;
void build() {
    e = createPhysicEngine(vector3(0, -9.8, 0), 0.01);
    e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), a);
    e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), b);
    e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), c);
    b.setInvisible(1);
    e.loadBakedPhysics();
}
void other() {
    mesh m; texture t; effect fx; vectorN v(48); matrix4 mat; quaternion q;
    e.setRenderEffect(fx); e.setFlagZSortSprites(1); e.setDebugDisplay(1); e.bake(0, 1, 2);
    e.registerBakedImpulse(a, 0.5, vector3(1, 0, 0)); e.setMaterial(1, 2);
    e.removeObject(a); e.addEnvironmentBox(vector3(0, 0, 0), vector3(1, 1, 1), q);
    e.addEnvObjectForMesh(m, vector3(0, 0, 0), vector3(0, 0, 0), vector3(1, 1, 1), env);
    e.removeEnvObject(env); e.getObjectCoords(0, 0, v, 0); e.getObjectByIndex(7, d);
    e.createJoint(a, vector3(0, 0, 0), c, vector3(0, 0, 0), j); e.createJointWorld(a, j);
    e.setTrailVelocity(vector3(0, 1, 0)); e.setTrailYRot(vector3(0, 0, 0), 0.5);
    a.addBoxGeometry(vector3(1, 1, 1), vector3(0, 0, 0)); a.addSphereGeometry(vector3(0, 0, 0), 1);
    a.setMass(1); a.setInertiaTensorBoxAndMass(vector3(1, 1, 1), 1); a.setVelocity(vector3(0, 0, 0));
    a.setAngularMomentum(vector3(0, 0, 0)); a.setRotation(q); a.setForce(vector3(0, 0, 0));
    a.setTorque(vector3(0, 0, 0)); a.applyImpulse(vector3(0, 0, 0)); a.applyImpulseToPoint(vector3(0, 0, 0), vector3(0, 0, 0));
    a.applyTwist(vector3(0, 0, 0)); a.setGravityEnable(0); a.setBaseTexture(t); a.setCustomEffect(fx);
    a.changeCubeFacetTexture(9, t); a.changeCubeFacetTextureMatrix(-1, mat); a.changeCubeUVs(v, 2147483647);
    e.applyAllCubeUVs(v); env.setPosition(vector3(0, 0, 0)); j.setLength(1);
    physObject orphan; orphan.setInvisible(1); physicEngine none; none.step(0);
    e.renderBakedTrails(0, 0.1, 8, 1, 1);
}
void play() { e.step(0.25); }
)"));
    dp::callScripletFunction(*host, "build", "s");
    // Only the calls made by play() are left in the log.
    device->log().clear();
    dp::callScripletFunction(*host, "play", "s");
    const auto batch = draws();
    // Both visible cubes share one DrawPrimitiveUP, and the hidden one adds nothing.
    ASSERT_EQ(1u, batch.size());
    // Bodies 0 and 2, 12 triangles each, at (0.5, 0, 0) with edge 1.
    EXPECT_EQ(72u, batch[0]->vertexCount);
    EXPECT_EQ(36u, batch[0]->vertexStride);
    float first[3];
    std::memcpy(first, batch[0]->vertexData.data(), sizeof first);
    EXPECT_FLOAT_EQ(0.0f, first[0]);  // face 0 corner (-1, 1, -1) * 0.5 + (0.5, 0, 0)
    EXPECT_FLOAT_EQ(0.5f, first[1]);
    EXPECT_FLOAT_EQ(-0.5f, first[2]);
    // other() calls every remaining script function once, with edge arguments such as facet 9,
    // index 7, a count of 2147483647, an engine never created and a handle never added; none of
    // these may fail the host.
    EXPECT_NO_FATAL_FAILURE(dp::callScripletFunction(*host, "other", "s"));
    // None of those calls may write to the script log either.
    EXPECT_TRUE(rt->get<dp::ScriptLog>().lines.empty());
}

TEST_F(PhysicsPlaybackTest, FailsafeWhenCountsDifferDrawsNothing) {
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord cube;
    cube.kind = dp::BodyKind::TexturedCube;
    // One body but no tracks loaded, so the track and body counts differ.
    dp::addBody(*rt, sim, cube, out);
    device->log().clear();
    testing::internal::CaptureStdout();
    dp::stepBaked(*rt, sim, 0.5f);  // nothing loaded
    dp::renderBakedTrails(*rt, sim, 0.1f, 8, 1, 1);
    // Both the step and the trail render print the failsafe line to standard output.
    EXPECT_EQ("stepBaked failsafe\nstepBaked failsafe\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(draws().empty());
    // Not even the world transform is touched when the failsafe trips.
    EXPECT_EQ(0u, device->log().count(TraceCall::SetTransform));

    // A refused recording (a keyframe count over the limit) is the same.
    writeRecording("1 1000001");
    testing::internal::CaptureStderr();
    dp::loadBakedPhysics(*rt, sim);
    // The refusal goes to standard error, prefixed with the file name and naming the body.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(scene + ".baked: body 0"));
    testing::internal::CaptureStdout();
    dp::stepBaked(*rt, sim, 0.5f);
    EXPECT_EQ("stepBaked failsafe\n", testing::internal::GetCapturedStdout());
}

TEST_F(PhysicsPlaybackTest, TexturedCubeDrawsFaceByFaceAndPlainCubeBatches) {
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord plain, textured;
    plain.kind = textured.kind = dp::BodyKind::TexturedCube;
    IDirect3DTexture9 *base = nullptr, *face = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &base, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &face, nullptr));
    // The base texture covers every face that has no texture of its own; facet 2 gets its own
    // texture and a 2 x 2 x 1 texture matrix.
    textured.baseTexture.bind(base, rt->countCells.take(), true);
    textured.facetTextures[2].bind(face, rt->countCells.take(), true);
    D3DXMatrixScaling(&textured.facetMatrices[2], 2, 2, 1);
    textured.facetMatrixSet[2] = true;
    // Body 0 is the textured cube and body 1 the plain one; both take slide, so at 0.25 both are
    // at (0.5, 0, 0).
    dp::addBody(*rt, sim, textured, out);
    dp::addBody(*rt, sim, plain, out);
    writeRecording(dp::writeBakedRecording(2, {slide(), slide()}));
    dp::loadBakedPhysics(*rt, sim);
    D3DXMATRIX w;
    D3DXMatrixTranslation(&w, 0, 3, 0);
    // A world W that is not the identity shows both that the bodies' worlds are built on it and
    // that it is put back afterwards.
    device->SetTransform(D3DTS_WORLD, &w);
    device->log().clear();
    dp::stepBaked(*rt, sim, 0.25f);

    // Five untextured faces, the face with its own texture, then the batch.
    const auto all = draws();
    // Six face draws of two triangles each, then the plain cube's batch of 36 vertices.
    ASSERT_EQ(7u, all.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(6u, all[i]->vertexCount) << i;
    EXPECT_EQ(36u, all[6]->vertexCount);
    // The calls in order, with the arguments that matter.
    std::string sequence;
    // Query calls are skipped, so only calls that change device state make up the sequence.
    for (const TraceRecord& r : device->log().records())
        if (!traceCallIsQuery(r.call))
            sequence += r.name + " ";
    // In order: textured world, FVF, base texture, five faces; texture transform on, texture-0
    // matrix, facet texture, facet 2; texture transform off; batch world, FVF, batch; W restored.
    EXPECT_EQ("SetTransform SetFVF SetTexture DrawPrimitiveUP DrawPrimitiveUP DrawPrimitiveUP DrawPrimitiveUP "
              "DrawPrimitiveUP SetTextureStageState SetTransform SetTexture DrawPrimitiveUP SetTextureStageState "
              "SetTransform SetFVF DrawPrimitiveUP SetTransform ",
              sequence);
    const auto textures = device->log().filter(TraceCall::SetTexture);
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(static_cast<const IUnknown*>(base), std::get<const IUnknown*>(textures[0]->args[1]));
    EXPECT_EQ(static_cast<const IUnknown*>(face), std::get<const IUnknown*>(textures[1]->args[1]));
    const auto stages = device->log().filter(TraceCall::SetTextureStageState);
    ASSERT_EQ(2u, stages.size());
    // COUNT3 turns the texture matrix on for facet 2 only, and DISABLE turns it off before the
    // batch.
    EXPECT_EQ(DWORD(D3DTTFF_COUNT3), std::get<DWORD>(stages[0]->args[2]));
    EXPECT_EQ(DWORD(D3DTTFF_DISABLE), std::get<DWORD>(stages[1]->args[2]));
    const auto transforms = device->log().filter(TraceCall::SetTransform);
    // Four transforms: the textured cube's world, the facet's texture matrix, the batch's world
    // and W given back.
    ASSERT_EQ(4u, transforms.size());
    EXPECT_EQ(DWORD(D3DTS_TEXTURE0), std::get<DWORD>(transforms[1]->args[0]));
    const D3DMATRIX faceMatrix = std::get<D3DMATRIX>(transforms[1]->args[1]);
    EXPECT_EQ(0, std::memcmp(&textured.facetMatrices[2], &faceMatrix, sizeof faceMatrix));
    // The textured cube's world: Scaling(0.5) * Translation(0.5, 0, 0) * W.
    const D3DMATRIX world = std::get<D3DMATRIX>(transforms[0]->args[1]);
    // Edge 1 gives scale 0.5; _41 is slide's 0.5 in x and _42 is W's 3 in y.
    EXPECT_FLOAT_EQ(0.5f, world._11);
    EXPECT_FLOAT_EQ(0.5f, world._41);
    EXPECT_FLOAT_EQ(3.0f, world._42);
    // W is given back.
    D3DXMATRIX after;
    device->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(0, std::memcmp(&w, &after, sizeof w));
}

TEST_F(PhysicsPlaybackTest, HandlesOutlivingTheirSimulationDoNothing) {
    // The engine lives only in run(), and later() uses kept after that engine is gone; those calls
    // must do nothing rather than fail.
    ASSERT_TRUE(compile("s", R"(
physObject kept;
void run() {
    physicEngine e = createPhysicEngine(vector3(0, 0, 0), 0);
    e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(0, 0, 0), kept);
}
void later() { kept.setInvisible(1); kept.changeCubeFacetTexture(0, texture()); }
)"));
    dp::callScripletFunction(*host, "run", "s");
    EXPECT_NO_FATAL_FAILURE(dp::callScripletFunction(*host, "later", "s"));
}

TEST_F(PhysicsPlaybackTest, TrailPointsByHand) {
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord sprite;
    sprite.kind = dp::BodyKind::Sprite;
    dp::addBody(*rt, sim, sprite, out);
    // Tracks are set by hand, and no recording file is read.
    sim.tracks = {slide()};
    sim.trackCount = 1;
    sim.trailVelocity = D3DXVECTOR3(0, 1, 0);
    // n = 2.5 points a trail: three points at ages 0, 0.4 and 0.8.
    const auto trails = dp::bakedTrailPoints(sim, 2.5f, 1.0f, 1.0f);
    ASSERT_EQ(1u, trails.size());
    ASSERT_EQ(3u, trails[0].size());
    const float expectedX[] = {2.0f, 1.2f, 0.4f}, expectedY[] = {0.0f, 0.4f, 0.8f};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(expectedX[j], trails[0][j].x, 1e-6f) << j;
        EXPECT_NEAR(expectedY[j], trails[0][j].y, 1e-6f) << j;
    }
    // An infinite point count, a count of 1 and a zero last argument each give no trails.
    EXPECT_TRUE(dp::bakedTrailPoints(sim, INFINITY, 1, 1).empty());
    EXPECT_TRUE(dp::bakedTrailPoints(sim, 1.0f, 1, 1).empty());
    EXPECT_TRUE(dp::bakedTrailPoints(sim, 4.0f, 1, 0).empty());
}

TEST_F(PhysicsPlaybackTest, SpritesGoToOneBillboardBatchAndTrailsToTubes) {
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord sprite;
    sprite.kind = dp::BodyKind::Sprite;
    dp::addBody(*rt, sim, sprite, out);
    // Two sprite bodies, both on slide, so both are at (1, 0, 0) at time 0.5.
    dp::addBody(*rt, sim, sprite, out);
    sim.tracks = {slide(), slide()};
    sim.trackCount = 2;
    device->log().clear();
    dp::stepBaked(*rt, sim, 0.5f);
    const auto sprites = draws();
    ASSERT_EQ(1u, sprites.size());
    // Sprite vertices are 24 bytes, against the 36 bytes of cube vertices.
    EXPECT_EQ(24u, sprites[0]->vertexStride);
    EXPECT_EQ(12u, sprites[0]->vertexCount);  // two squares of two triangles

    // Eight points a trail: 8 * 8 - 12 triangles each, both tubes in one call.
    device->log().clear();
    dp::renderBakedTrails(*rt, sim, 0.1f, 8.0f, 1.0f, 1.0f);
    const auto tubes = draws();
    ASSERT_EQ(1u, tubes.size());
    // 52 triangles of 3 vertices for each of the 2 tubes: 312 vertices.
    EXPECT_EQ(2u * 3u * 52u, tubes[0]->vertexCount);

    // Point counts past the device's limit, or not numbers: nothing drawn,
    // one line each on standard error.
    device->log().clear();
    testing::internal::CaptureStderr();
    // 3e9 points is past the device's limit; infinity and NaN are not counts at all.
    dp::renderBakedTrails(*rt, sim, 0.1f, 3e9f, 1.0f, 1.0f);
    dp::renderBakedTrails(*rt, sim, 0.1f, INFINITY, 1.0f, 1.0f);
    dp::renderBakedTrails(*rt, sim, 0.1f, NAN, 1.0f, 1.0f);
    const std::string errors = testing::internal::GetCapturedStderr();
    // One error line per refused call, three in all.
    EXPECT_EQ(3, std::count(errors.begin(), errors.end(), '\n')) << errors;
    EXPECT_TRUE(draws().empty());
}

// The batch transforms each corner and normal once; its vertices must be
// the faces' vertices each put through M, bit for bit, with either kind of
// texture coordinates and a matrix whose w is not 1.
TEST(PhysicsCube, BatchVerticesAreTheFacesThroughTheMatrix) {
    // The last column (0.01, -0.02, 0.03, 1.1) makes w differ from 1, so the divide by w in
    // TransformCoord is checked too.
    D3DXMATRIX m(0.3f, -1.2f, 0.7f, 0.01f, 2.1f, 0.4f, -0.9f, -0.02f, -0.6f, 1.7f, 0.25f, 0.03f, 5, -3, 2, 1.1f);
    dp::BodyRecord cube;
    cube.kind = dp::BodyKind::TexturedCube;
    for (const bool cornerUVs : {false, true}) {
        cube.hasCornerUVs = cornerUVs;
        // Distinct corner UVs 0, 0.125, ..., 1.875, all exact in float.
        for (int k = 0; k < 16; ++k)
            cube.cornerUVs[static_cast<size_t>(k)] = 0.125 * k;
        // One vertex is already in the batch, so appending must keep it and start at index 1.
        std::vector<dp::LitVertex> batch{dp::LitVertex{}};
        dp::appendCubeVertices(cube, m, batch);
        ASSERT_EQ(37u, batch.size()) << "appended after what was there";
        for (int face = 0; face < 6; ++face) {
            dp::LitVertex expected[6];
            // The untransformed face vertices, each put through m here as the batch should do it,
            // then compared byte for byte.
            dp::cubeFaceVertices(cube, face, expected);
            for (int k = 0; k < 6; ++k) {
                D3DXVec3TransformCoord(&expected[k].position, &expected[k].position, &m);
                D3DXVec3TransformNormal(&expected[k].normal, &expected[k].normal, &m);
                const dp::LitVertex& got = batch[static_cast<size_t>(1 + 6 * face + k)];
                EXPECT_EQ(0, std::memcmp(&expected[k], &got, sizeof got)) << "face " << face << " vertex " << k
                                                                          << (cornerUVs ? " corner uvs" : "");
            }
        }
    }
}

TEST(PhysicsCube, TurnedCubeBatchVerticesByHand) {
    // A quarter turn about y: D3DX's row-vector rotation takes (x, y, z) to
    // (z, y, -x). Normals keep the 0.5 of the scaling.
    const D3DXQUATERNION q(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, 0.5f, 0.5f, 0.5f);
    // The quaternion (0, sqrt 0.5, 0, sqrt 0.5) is a unit quarter turn about y.
    D3DXMatrixRotationQuaternion(&r, &q);
    D3DXMatrixTranslation(&t, 1, 0, 0);
    dp::BodyRecord cube;
    cube.kind = dp::BodyKind::TexturedCube;
    std::vector<dp::LitVertex> v;
    // Row vectors apply s, then r, then t: scale by 0.5, turn, then move by 1 in x.
    dp::appendCubeVertices(cube, s * r * t, v);
    ASSERT_EQ(36u, v.size());
    // Face 0, Q0 = (-1, 1, -1): at (-0.5, 0.5, -0.5) before the turn.
    EXPECT_NEAR(0.5f, v[0].position.x, 1e-6f);
    EXPECT_NEAR(0.5f, v[0].position.y, 1e-6f);
    EXPECT_NEAR(0.5f, v[0].position.z, 1e-6f);
    // The normal keeps the 0.5 of the scaling and turns from -z to -x.
    EXPECT_NEAR(-0.5f, v[0].normal.x, 1e-6f);
    EXPECT_NEAR(0.0f, v[0].normal.z, 1e-6f);
    EXPECT_EQ(0xFFFFFFFFu, v[0].colour);
    // Triangles (Q0, Q1, Q2), (Q0, Q2, Q3) with u, v (0,0) (1,0) (1,1) (0,0) (1,1) (0,1).
    const float u[6] = {0, 1, 1, 0, 1, 0}, w[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(u[i], v[static_cast<size_t>(i)].u) << i;
        EXPECT_EQ(w[i], v[static_cast<size_t>(i)].v) << i;
    }

    // Corner pairs: face 0's Q0 is corner 3 (-1, 1, -1), Q1 corner 2.
    for (int k = 0; k < 16; ++k)
        cube.cornerUVs[static_cast<size_t>(k)] = k;
    // Each UV entry equals its index, so each value shows which entry was taken: corner c reads
    // entries 2c and 2c + 1.
    cube.hasCornerUVs = true;
    v.clear();
    // Only the scaling this time; the texture coordinates come straight from the entries, as the
    // byte comparison above implies.
    dp::appendCubeVertices(cube, s, v);
    EXPECT_EQ(6.0f, v[0].u);
    EXPECT_EQ(7.0f, v[0].v);
    EXPECT_EQ(4.0f, v[1].u);
    EXPECT_EQ(5.0f, v[1].v);
}

TEST_F(PhysicsPlaybackTest, MeshBodyDrawsInItsOwnWorldWithItsTexture) {
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCreateTeapot(device, &teapot, nullptr));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord body;
    body.kind = dp::BodyKind::Mesh;
    body.mesh.bind(teapot, rt->countCells.take(), true);
    body.baseTexture.bind(texture, rt->countCells.take(), true);
    // The scale 2, 3, 4 shows up directly on the world's diagonal.
    body.scale = D3DXVECTOR3(2, 3, 4);
    dp::addBody(*rt, sim, body, out);
    // slide at 0.5 puts the body at (1, 0, 0).
    sim.tracks = {slide()};
    sim.trackCount = 1;
    device->log().clear();
    dp::stepBaked(*rt, sim, 0.5f);

    // World = Scaling(2, 3, 4) * Translation(1, 0, 0) before the first draw;
    // then identity, then W (identity here) given back.
    const auto transforms = device->log().filter(TraceCall::SetTransform);
    // The body's world, an identity world after its draws, then W given back.
    ASSERT_EQ(3u, transforms.size());
    const D3DMATRIX world = std::get<D3DMATRIX>(transforms[0]->args[1]);
    EXPECT_FLOAT_EQ(2.0f, world._11);
    EXPECT_FLOAT_EQ(3.0f, world._22);
    EXPECT_FLOAT_EQ(4.0f, world._33);
    EXPECT_FLOAT_EQ(1.0f, world._41);
    const auto textures = device->log().filter(TraceCall::SetTexture);
    ASSERT_EQ(1u, textures.size());
    EXPECT_EQ(static_cast<const IUnknown*>(texture), std::get<const IUnknown*>(textures[0]->args[1]));
    size_t meshDraws = 0;
    // Meshes draw through DrawIndexedPrimitive, not DrawPrimitiveUP.
    for (const TraceRecord& r : device->log().records())
        meshDraws += r.call == TraceCall::DrawIndexedPrimitive;
    EXPECT_GT(meshDraws, 0u);
    EXPECT_TRUE(draws().empty());  // no cube batch, no sprites
}

// Still at one place: keyframes 0 and 1 both at p.
dp::BakedTrack standing(float x, float y, float z) {
    // Both keyframes are at (x, y, z), so the body stands there at any time from 0 to 1.
    dp::BakedTrack t;
    t.times = {0, 1};
    t.positions = {{x, y, z}, {x, y, z}};
    t.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    return t;
}

// An effect whose vertex shader reads the world matrix by semantic.
const char* const kWorldEffect = R"(
float4x4 bodyWorld : WORLD;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, bodyWorld); }
float4 ps() : COLOR { return float4(1, 1, 1, 1); }
technique t { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

TEST_F(PhysicsPlaybackTest, MeshBodyEffectSeesItsOwnWorld) {
    // The effect is written under the scene name, loaded, and its file removed at once.
    std::ofstream(scene + ".fx", std::ios::binary) << kWorldEffect;
    dp::EffectHandle fx = dp::createEffectFromFile(*rt, scene + ".fx");
    std::remove((scene + ".fx").c_str());
    ASSERT_TRUE(fx.object);
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCreateTeapot(device, &teapot, nullptr));
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord body;
    body.kind = dp::BodyKind::Mesh;
    body.mesh.bind(teapot, rt->countCells.take(), true);
    body.customEffect = fx;
    // Two mesh bodies share the one effect; the second stands at (0, 7, 0).
    dp::addBody(*rt, sim, body, out);
    dp::addBody(*rt, sim, body, out);
    sim.tracks = {standing(1, 0, 0), standing(0, 7, 0)};
    sim.trackCount = 2;
    dp::stepBaked(*rt, sim, 0.5f);

    // The effect begins after each body's world is set: the last body's
    // constants hold its own place, not the one drawn before it.
    D3DXMATRIX seen;
    // After the step, the effect's bodyWorld holds the second body's translation, (0, 7, 0).
    ASSERT_EQ(D3D_OK, fx.object->effect->GetMatrix("bodyWorld", &seen));
    EXPECT_FLOAT_EQ(0.0f, seen._41);
    EXPECT_FLOAT_EQ(7.0f, seen._42);
    IDirect3DVertexShader9* vs = nullptr;
    device->GetVertexShader(&vs);
    EXPECT_EQ(nullptr, vs) << "End unbinds the effect's shader";
    // GetVertexShader adds a reference, which is released here.
    if (vs)
        vs->Release();
}

TEST_F(PhysicsPlaybackTest, SpriteSortFlagAndEffectReachTheBatchAndFirstPositionsKeepTheFirstStep) {
    // With the eye at the origin, body 0 (at (1, 0, 0) at time 0.5) is 1 away and body 1 (at (0,
    // 0, 9)) is 9 away.
    rt->get<dp::CameraState>().cameraEye = D3DXVECTOR3(0, 0, 0);
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord sprite;
    sprite.kind = dp::BodyKind::Sprite;
    dp::addBody(*rt, sim, sprite, out);
    dp::addBody(*rt, sim, sprite, out);
    // Body 0 near the eye, body 1 far: sorted, body 1 is drawn first.
    sim.tracks = {slide(), standing(0, 0, 9)};
    sim.trackCount = 2;
    // The z of the first vertex of the single batch, read from its first three floats.
    const auto firstZ = [&] {
        const auto batch = draws();
        EXPECT_EQ(1u, batch.size());
        float p[3] = {};
        if (!batch.empty())
            std::memcpy(p, batch[0]->vertexData.data(), sizeof p);
        return p[2];
    };
    device->log().clear();
    dp::stepBaked(*rt, sim, 0.5f);
    EXPECT_NEAR(0.0f, firstZ(), 1e-5f) << "unsorted: adding order";
    // Without a render effect, the batch sets no vertex shader.
    EXPECT_EQ(0u, device->log().count(TraceCall::SetVertexShader));

    std::ofstream(scene + ".fx", std::ios::binary) << kWorldEffect;
    sim.renderEffect = dp::createEffectFromFile(*rt, scene + ".fx");
    std::remove((scene + ".fx").c_str());
    ASSERT_TRUE(sim.renderEffect.object);
    sim.zSortSprites = true;
    device->log().clear();
    // This later step at 0.75 must not replace the first positions recorded at 0.5.
    dp::stepBaked(*rt, sim, 0.75f);
    EXPECT_NEAR(9.0f, firstZ(), 1e-5f) << "sorted: farthest first";
    EXPECT_GT(device->log().count(TraceCall::SetVertexShader), 0u) << "the batch draws through renderEffect";

    // The first step's keyframe positions (k0 at 0.5 is keyframe 0), kept.
    ASSERT_EQ(2u, sim.firstPositions.size());
    // Body 0 was drawn at (1, 0, 0) at 0.5, yet keyframe 0 puts it at the origin, and that is what
    // is kept.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), sim.firstPositions[0]);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 9), sim.firstPositions[1]);
}

// Bodies the step skips (hidden, or without keyframes) between drawn ones:
// every drawn body still takes its own track, in adding order.
TEST_F(PhysicsPlaybackTest, SkippedBodiesLeaveTheOthersOnTheirOwnTracks) {
    dp::TokamakSimulation sim;
    dp::PhysObjectHandle out;
    dp::BodyRecord cube, hidden, sprite;
    cube.kind = hidden.kind = dp::BodyKind::TexturedCube;
    hidden.invisible = true;
    sprite.kind = dp::BodyKind::Sprite;
    // Adding order: cube, hidden cube, cube, sprite, cube.
    for (const dp::BodyRecord* body : {&cube, &hidden, &cube, &sprite, &cube})
        dp::addBody(*rt, sim, *body, out);
    // Body 2 has no keyframes, as a body added after loading.
    sim.tracks = {standing(1, 0, 0), standing(5, 5, 5), dp::BakedTrack{}, standing(0, 7, 0), standing(0, 0, 3)};
    // Body 1's track at (5, 5, 5) is never drawn; the centres checked below would show a skipped
    // body shifting the others onto the wrong tracks.
    sim.trackCount = 5;
    device->log().clear();
    dp::stepBaked(*rt, sim, 0.5f);

    const auto all = draws();
    // Bodies 0 and 4 fill the cube batch, and body 3 fills the sprite batch.
    ASSERT_EQ(2u, all.size()) << "the cube batch, then the sprite batch";
    ASSERT_EQ(72u, all[0]->vertexCount);
    const D3DXVECTOR3 centres[2] = {{1, 0, 0}, {0, 0, 3}};
    for (UINT c = 0; c < 2; ++c) {
        D3DXVECTOR3 sum(0, 0, 0);
        // The mean of a cube's 36 vertices is its centre: each face adds its diagonal corners
        // twice and the other two once, which still averages to the face centre.
        for (UINT v = 0; v < 36; ++v)
            sum += all[0]->vertexAt<D3DXVECTOR3>(36 * c + v);
        EXPECT_NEAR(centres[c].x, sum.x / 36, 1e-5f) << "cube " << c;
        EXPECT_NEAR(centres[c].y, sum.y / 36, 1e-5f) << "cube " << c;
        EXPECT_NEAR(centres[c].z, sum.z / 36, 1e-5f) << "cube " << c;
    }
    // One first position per drawn body (bodies 0, 3 and 4), in adding order.
    ASSERT_EQ(3u, sim.firstPositions.size());
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), sim.firstPositions[0]);
    EXPECT_EQ(D3DXVECTOR3(0, 7, 0), sim.firstPositions[1]);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 3), sim.firstPositions[2]);
}

TEST_F(PhysicsPlaybackTest, ScripletWithSpritesAndCubesDrawsBothBatches) {
    // Bodies: cube, sprite, hidden sprite, sprite; sections for 0, 1 and 3.
    writeRecording(dp::writeBakedRecording(4, {slide(), standing(0, 1, 0), standing(0, 2, 0)}));
    // Four bodies declared and three sections: the hidden sprite b, body 2, gets none.
    ASSERT_TRUE(compile("s", R"(
physicEngine e;
physObject cube, a, b, c;
void build() {
    e = createPhysicEngine(vector3(0, 0, 0), 0);
    texture none;
    e.addObjectForTexturedCube(vector3(0, 0, 0), vector3(1, 1, 1), cube);
    e.addObjectForSprite(none, vector3(0, 0, 0), vector3(0, 0, 0), 3.0, a);
    e.addObjectForSprite(none, vector3(0, 0, 0), vector3(0, 0, 0), 3.0, b);
    e.addObjectForSprite(none, vector3(0, 0, 0), vector3(0, 0, 0), 3.0, c);
    b.setInvisible(1);
    e.loadBakedPhysics();
}
void play() { e.step(0.5); }
)"));
    callScripletFunction(*host, "build", "s");
    device->log().clear();
    testing::internal::CaptureStdout();
    callScripletFunction(*host, "play", "s");
    // No failsafe line, because the loaded tracks match the bodies.
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    const auto all = draws();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(36u, all[0]->vertexCount) << "one plain cube";
    EXPECT_EQ(12u, all[1]->vertexCount) << "the two visible sprites";
}

} // namespace
