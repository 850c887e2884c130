// Skinned meshes on the trace device: the device calls of a draw (bone
// matrices worked out by hand, VERTEXBLEND per combination, materials and
// textures, the software pass), the animation clock's three time cases and
// its guards, and the script type through the real host.
#include "graphics/skinned_mesh.h"
#include "mesh_script_fixture.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dp::xtest;
using dp::TraceCall;
using dp::TraceRecord;

namespace {

class SkinnedMeshTest : public MeshScriptTest {
protected:
    dp::SkinnedMeshHandle create(const std::string& name, const dp::xfile::Document& doc) {
        return dp::createSkinnedMeshFromFile(*rt, write(name, doc));
    }
    // The SetTransform records of the last draw batch for `state`.
    std::vector<D3DMATRIX> transforms(DWORD state) const {
        std::vector<D3DMATRIX> out;
        for (const TraceRecord* r : device->log().filter(TraceCall::SetTransform))
            if (r->u(0) == state)
                out.push_back(r->get<D3DMATRIX>(1));
        return out;
    }
    std::vector<DWORD> renderStates(DWORD state) const {
        std::vector<DWORD> out;
        for (const TraceRecord* r : device->log().filter(TraceCall::SetRenderState))
            if (r->u(0) == state)
                out.push_back(r->u(1));
        return out;
    }
    std::vector<std::string> callNames() const {
        std::vector<std::string> out;
        for (const TraceRecord& r : device->log().records())
            if (r.call == TraceCall::SetTransform || r.call == TraceCall::SetRenderState ||
                r.call == TraceCall::SetMaterial || r.call == TraceCall::SetTexture ||
                r.call == TraceCall::DrawIndexedPrimitive || r.call == TraceCall::SetSoftwareVertexProcessing)
                out.push_back(r.name);
        return out;
    }
};

D3DXVECTOR3 apply(const D3DMATRIX& m, D3DXVECTOR3 p) {
    D3DXVECTOR3 out;
    D3DXMATRIX x(m);
    D3DXVec3TransformCoord(&out, &p, &x);
    return out;
}

void expectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Three bones, one per corner of a triangle: a three-bone combination.
dp::xfile::Document threeBoneDocument() {
    dp::xfile::Document doc;
    Object tri = mesh("Tri", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
    tri.children.push_back(materialList(1, {0}, {material(1, 0, 0)}));
    tri.children.push_back(skinWeights("A", {0}, {1}, kIdentity));
    tri.children.push_back(skinWeights("B", {1}, {1}, kIdentity));
    tri.children.push_back(skinWeights("C", {2}, {1}, kIdentity));
    doc.objects.push_back(frame("A", kIdentity, {tri, frame("B", kIdentity, {frame("C", kIdentity, {})})}));
    return doc;
}

} // namespace

TEST_F(SkinnedMeshTest, BoneMatricesAreOffsetTimesCombinedForAHandWorkedPose) {
    dp::SkinnedMeshHandle bar = create("bar.x", skinnedBarDocument());
    ASSERT_TRUE(bar);
    ASSERT_NE(bar->frameRoot, nullptr);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, 5);
    device->SetTransform(D3DTS_WORLD, &world);
    device->log().clear();
    bar->draw(*rt, 1.0f); // Bone1 has turned 90 degrees about z
    // One combination, bones 0 and 1: slots 0 and 1, VERTEXBLEND 1, then 0.
    EXPECT_EQ(renderStates(D3DRS_VERTEXBLEND), (std::vector<DWORD>{1, 0}));
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 1u);
    const auto slot0 = transforms(256), slot1 = transforms(257);
    ASSERT_EQ(slot0.size(), 1u);
    ASSERT_EQ(slot1.size(), 1u);
    // Bone0 = W: the root stays put, moved by the world only.
    expectNear(apply(slot0[0], {0.5f, 0.1f, 0}), {0.5f, 0.1f, 5});
    // Bone1: offset (-1, 0, 0), turn, back to x = 1, then W: the tip
    // (2, 0, 0) goes to (1, 1, 5), a point above the joint to the left.
    expectNear(apply(slot1[0], {2, 0, 0}), {1, 1, 5});
    expectNear(apply(slot1[0], {1, 0.1f, 0}), {0.9f, 0, 5});
    // The world is left as drawn: slot 0 is the world matrix.
    D3DMATRIX after;
    device->GetTransform(D3DTS_WORLD, &after);
    EXPECT_EQ(std::memcmp(&after, &slot0[0], sizeof after), 0);
}

TEST_F(SkinnedMeshTest, TheClockFollowsTheThreeTimeCases) {
    dp::SkinnedMeshHandle bar = create("bar.x", skinnedBarDocument()); // period 2 s
    ASSERT_NE(bar->animationController, nullptr);
    struct Step {
        float t;
        double controllerTime; // after the draw
        float last;
    } steps[] = {
        {-0.5f, 3.0, 1.0f}, // 2 - (0 mod 2) + 0.5 * 2: a cycle on, then half of one
        {5.0f, 7.0, 5.0f},  // on by 5 - 1
        {3.0f, 11.0, 3.0f}, // back in time: 2 - (5 mod 2) + 3
        {3.5f, 11.5, 3.5f}, // on by 0.5
        {0.0f, 12.0, 0.0f}, // t = 0: to the next cycle's start (2 - 1.5), target 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        bar->draw(*rt, s.t);
        EXPECT_NEAR(bar->animationController->GetTime(), s.controllerTime, 1e-6);
        EXPECT_FLOAT_EQ(bar->lastTime, s.last);
    }
    // A time that is not a number moves nothing (the clock would stay NaN).
    bar->draw(*rt, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(bar->animationController->GetTime(), 12.0, 1e-6);
    EXPECT_FLOAT_EQ(bar->lastTime, 0.0f);
}

TEST_F(SkinnedMeshTest, APeriodOfZeroNeverAdvancesTheClock) {
    dp::xfile::Document doc = skinnedBarDocument();
    // One key: the period is 0 and L mod 0 would be NaN.
    doc.objects[1].children[0].children[1] = rotationKeysZ({{0, 0.5f}});
    dp::SkinnedMeshHandle bar = create("still.x", doc);
    ASSERT_NE(bar->animationController, nullptr);
    for (float t : {-0.5f, 2.0f, 1.0f}) {
        bar->draw(*rt, t);
        EXPECT_EQ(bar->animationController->GetTime(), 0.0);
    }
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 3u); // still drawn
}

TEST_F(SkinnedMeshTest, AThreeBoneCombinationBlendsWithTwoAndBeyondTheCapGoesToSoftware) {
    {
        dp::SkinnedMeshHandle tri = create("tri.x", threeBoneDocument());
        device->log().clear();
        tri->draw(*rt, 0.0f);
        EXPECT_EQ(renderStates(D3DRS_VERTEXBLEND), (std::vector<DWORD>{2, 0}));
        EXPECT_EQ(device->log().count(TraceCall::SetSoftwareVertexProcessing), 0u);
    }
    // A device that blends two matrices: the combination needs three, so it
    // is drawn in the software pass.
    device->caps().MaxVertexBlendMatrices = 2;
    dp::SkinnedMeshHandle tri = create("tri_soft.x", threeBoneDocument());
    auto* container = static_cast<dp::SkinMeshContainer*>(tri->frameRoot->pMeshContainer);
    EXPECT_EQ(container->hardwareCombinationCount, 0u);
    device->log().clear();
    tri->draw(*rt, 0.0f);
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"SetRenderState", "SetSoftwareVertexProcessing", "SetTransform",
                                        "SetTransform", "SetTransform", "SetRenderState", "SetMaterial",
                                        "SetTexture", "DrawIndexedPrimitive", "SetSoftwareVertexProcessing",
                                        "SetRenderState"}));
    const auto software = device->log().filter(TraceCall::SetSoftwareVertexProcessing);
    ASSERT_EQ(software.size(), 2u);
    EXPECT_EQ(software[0]->i(0), TRUE);
    EXPECT_EQ(software[1]->i(0), FALSE);
}

TEST_F(SkinnedMeshTest, UnskinnedContainersDrawAtTheirFrameWithMaterialsUnlessOverloaded) {
    dp::xfile::Document doc;
    doc.objects.push_back(material(0, 0, 1, "Blue"));
    doc.objects.push_back(frame("Box", translation(0, 2, 0), {threeMaterialCube()}));
    dp::SkinnedMeshHandle box = create("box.x", doc);
    ASSERT_TRUE(box);
    device->log().clear();
    box->draw(*rt, 0.0f);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"SetRenderState", "SetTransform", "SetMaterial", "SetTexture",
                                                     "DrawIndexedPrimitive", "SetMaterial", "SetTexture",
                                                     "DrawIndexedPrimitive", "SetMaterial", "SetTexture",
                                                     "DrawIndexedPrimitive"}));
    const auto world = transforms(D3DTS_WORLD);
    ASSERT_EQ(world.size(), 1u);
    EXPECT_FLOAT_EQ(world[0]._42, 2.0f);
    const auto materials = device->log().filter(TraceCall::SetMaterial);
    EXPECT_FLOAT_EQ(materials[2]->get<D3DMATERIAL9>(0).Diffuse.b, 1.0f);

    // The overloads leave what the script set.
    box->overloadTexture = true;
    device->log().clear();
    box->draw(*rt, 0.0f);
    EXPECT_EQ(device->log().count(TraceCall::SetTexture), 0u);
    EXPECT_EQ(device->log().count(TraceCall::SetMaterial), 3u);
    box->overloadMaterial = true;
    device->log().clear();
    box->draw(*rt, 0.0f);
    EXPECT_EQ(device->log().count(TraceCall::SetMaterial), 0u);
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 3u);
}

TEST_F(SkinnedMeshTest, MissingFilesAndUnlinkedBonesDrawNothing) {
    dp::xfile::Document orphan = threeBoneDocument();
    orphan.objects[0].children[1].children[3].strings[0] = "Nowhere"; // bone C's weights name no frame
    dp::SkinnedMeshHandle unlinked = create("orphan.x", orphan);
    dp::SkinnedMeshHandle missing = dp::createSkinnedMeshFromFile(*rt, (dir / "absent.x").string());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->frameRoot, nullptr);
    device->log().clear();
    missing->draw(*rt, 1.0f);
    unlinked->draw(*rt, 1.0f);
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 0u);
}

TEST_F(SkinnedMeshTest, ScriptsShareOneMeshPerFileAndToggleTheOverloads) {
    const std::string name = write("bar.x", skinnedBarDocument());
    ASSERT_TRUE(compile("skin", "skinnedMesh a; skinnedMesh b; skinnedMesh none;\n"
                                "void make() { a = createSkinnedMeshFromFile(\"" + name + "\");\n"
                                "  b = createSkinnedMeshFromFile(\"" + name + "\"); }\n"
                                "void drawBoth() { a.draw(0.5); b.draw(1.5); none.draw(1); }\n"
                                "void overload() { a.setOverloadTexture(1); b.setOverloadMaterial(1);\n"
                                "  none.setOverloadTexture(1); none.setOverloadMaterial(1); }\n"));
    call("skin", "make");
    dp::SkinnedMeshHandle shared = dp::createSkinnedMeshFromFile(*rt, name);
    device->log().clear();
    call("skin", "drawBoth");
    // One mesh: b's draw moves the clock that a's draw moved (L is shared).
    EXPECT_FLOAT_EQ(shared->lastTime, 1.5f);
    EXPECT_NEAR(shared->animationController->GetTime(), 1.5, 1e-6);
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 2u);
    EXPECT_EQ(device->log().count(TraceCall::SetTexture), 2u);
    call("skin", "overload");
    EXPECT_TRUE(shared->overloadTexture);
    EXPECT_TRUE(shared->overloadMaterial);
    device->log().clear();
    call("skin", "drawBoth");
    EXPECT_EQ(device->log().count(TraceCall::SetTexture), 0u);
    EXPECT_EQ(device->log().count(TraceCall::SetMaterial), 0u);
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), 2u);
    EXPECT_TRUE(log().empty());
}

#include "api/register_script_api.h"
#include "script/script_check.h"

// What `demoplayer --check` runs: the whole interface, every skinnedMesh
// declaration.
TEST(SkinnedMeshDeclarations, AScripletCallingEveryOnePassesTheCheck) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    const dp::ScripletCheck check = dp::checkScriplet(host, "s", R"(
skinnedMesh kept;
void render(float t) {
    skinnedMesh a = createSkinnedMeshFromFile("walker.x");
    skinnedMesh b;
    b = a;
    kept = b;
    a.draw(t);
    a.setOverloadTexture(1);
    b.setOverloadMaterial(0);
}
)");
    EXPECT_TRUE(check.ok) << check.report;
}

#include "tools/tentacle/tentacle.h"

// The generator the showcase and the benchmark use: four influences per
// face, one draw per combination, every combination within four bones.
TEST_F(SkinnedMeshTest, TheGeneratedTentacleBlendsFourBonesPerCombination) {
    dp::SkinnedMeshHandle tentacle = create("tentacle.x", dp::tentacle::makeTentacle({}));
    ASSERT_TRUE(tentacle);
    ASSERT_NE(tentacle->frameRoot, nullptr);
    auto* skin = static_cast<dp::SkinMeshContainer*>(tentacle->frameRoot->pMeshContainer);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->pSkinInfo->GetNumBones(), 12u);
    EXPECT_EQ(skin->maxFaceInfluences, 4u);
    EXPECT_EQ(skin->hardwareCombinationCount, skin->boneCombinationCount);
    for (DWORD c = 0; c < skin->boneCombinationCount; ++c)
        for (DWORD s = 0; s < 4; ++s)
            EXPECT_TRUE(skin->combinations()[c].BoneId[s] < 12u || skin->combinations()[c].BoneId[s] == UINT_MAX);
    device->log().clear();
    tentacle->draw(*rt, 0.7f);
    EXPECT_EQ(device->log().count(TraceCall::DrawIndexedPrimitive), skin->boneCombinationCount);
    ID3DXAnimationSet* set = nullptr;
    tentacle->animationController->GetTrackAnimationSet(0, &set);
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
    set->Release();
}
