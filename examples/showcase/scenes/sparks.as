// Baked physics drawn as light: sprites circling the crates and small balls
// bouncing among them, each with a baked trail behind it. The motion was
// baked at build time (physics/sparks.scene, physbake) into sparks.baked.
// Sprites take the texture bound when the step draws them.

physicEngine world;
texture glow;

void init()
{
    glow = createTextureFromFile("glow.png");
    world = createPhysicEngine(vector3(0.0f, -9.81f, 0.0f), 1.0f / 240.0f);
    for (int i = 0; i < 10; i++)
    {
        physObject spark;
        world.addObjectForSprite(glow, vector3(0.0f, 0.0f, 0.0f), vector3(0.0f, 0.0f, 0.0f), 0.4f, spark);
    }
    world.setFlagZSortSprites(1);
    // Trail points drift up a little as they age.
    world.setTrailVelocity(vector3(0.0f, 0.6f, 0.0f));
    world.loadBakedPhysics();
}

void render(float t)
{
    float local = t - getSceneStart();
    float fade = clamp(min(local, getSceneEnd() - t), 0.0f, 1.0f);
    matrix4 none;
    none.identity();
    setWorldMatrix(none);
    drawOp_enableZwrite(0);
    drawOp_noCull();
    textureOp_null();
    setSamplerState(0, 1);
    glow.setCurrent(0);
    blendOp_additiveBlendingFactor(0.7f * fade);
    world.renderBakedTrails(0, 0.15f, 24.0f, local, 0.6f);
    blendOp_additiveBlendingFactor(fade);
    world.step(local);
    drawOp_enableZwrite(1);
    blendOp_null();
}
