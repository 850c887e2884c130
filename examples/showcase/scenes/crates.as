// Baked physics: a pyramid of crates on a ledge ahead of the flight camera,
// bowled over by a rolling teapot. Nothing is simulated here: the motion of
// every body was baked at build time (physics/crates.scene, physbake) into
// crates.baked, which loadBakedPhysics() finds by this scene's name.

physicEngine world;
physObject crates;
physObject ball;
texture tile;
texture ring;
light sun;
material white;

void init()
{
    tile = createTextureFromFile("tile.png");
    ring = createTextureFromFile("ring.png");
    world = createPhysicEngine(vector3(0.0f, -9.81f, 0.0f), 1.0f / 240.0f);
    // The bodies in the order of the baked scene: ten crates, then the ball.
    for (int i = 0; i < 10; i++)
    {
        physObject crate;
        world.addObjectForTexturedCube(vector3(0.0f, 0.0f, 0.0f), vector3(1.0f, 1.0f, 1.0f), crate);
        crate.setBaseTexture(tile);
        if (i % 3 == 1)
        {
            // A ring on the front and the top, the top's drawn twice as small.
            crate.changeCubeFacetTexture(0, ring);
            crate.changeCubeFacetTexture(5, ring);
            matrix4 twice;
            twice.scaling(vector3(2.0f, 2.0f, 1.0f));
            crate.changeCubeFacetTextureMatrix(5, twice);
        }
    }
    mesh teapot = createTeapot();
    world.addObjectForMesh(teapot, vector3(0.0f, 0.0f, 0.0f), vector3(0.0f, 0.0f, 0.0f),
                           vector3(0.55f, 0.55f, 0.55f), ball);
    world.loadBakedPhysics();

    sun.type = 3;
    sun.diffuse = color(1.0f, 0.95f, 0.85f, 1.0f);
    sun.direction = vector3(-0.3f, -1.0f, 0.6f);
    white.diffuse = color(1.0f, 1.0f, 1.0f, 1.0f);
    white.ambient = color(1.0f, 1.0f, 1.0f, 1.0f);
}

void render(float t)
{
    sun.bind(0);
    setGlobalAmbient(color(0.45f, 0.45f, 0.5f, 1.0f));
    white.setCurrent(1);
    textureOp_stdLighting();
    blendOp_null();
    setSamplerState(0, 1);
    matrix4 none;
    none.identity();
    setWorldMatrix(none);
    world.step(t - getSceneStart());
}
