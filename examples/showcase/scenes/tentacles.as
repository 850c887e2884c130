// Three skinned tentacles in front of the flight camera, one file shared by
// all three: each is drawn at its own phase of the looping wave (the mesh
// keeps one clock, so each draw is a jump to that time). The middle one
// wears the tile picture through the texture overload; the others show the
// file's own material.

skinnedMesh tentacle;
texture tile;
light sun;

void init()
{
    tentacle = createSkinnedMeshFromFile("tentacle.x");
    tile = createTextureFromFile("tile.png");
    sun.type = 3;
    sun.diffuse = color(1.0f, 0.95f, 0.9f, 1.0f);
    sun.direction = vector3(0.3f, -0.6f, 0.7f);
}

void render(float t)
{
    float local = t - getSceneStart();
    float grow = clamp(min(local, getSceneEnd() - t) * 0.8f, 0.0f, 1.0f);
    vector3 eye = getCameraPos();
    vector3 ahead = getCameraTarget() - eye;
    ahead.normalize();
    vector3 side = cross(getCameraUp(), ahead);
    side.normalize();
    vector3 base = eye + ahead * 16.0f + vector3(0.0f, -4.0f, 0.0f);

    sun.bind(0);
    setGlobalAmbient(color(0.3f, 0.25f, 0.3f, 1.0f));
    textureOp_stdLighting();
    blendOp_null();
    tile.setCurrent(0);
    for (int i = 0; i < 3; i++)
    {
        float offset = intToFloat(i - 1);
        tentacle.setOverloadTexture(i == 1 ? 1 : 0);
        matrix4 size;
        size.scaling(vector3(grow, grow, grow));
        matrix4 turn;
        turn.rotateAxis(vector3(0.0f, 1.0f, 0.0f), local * 0.4f + offset);
        matrix4 place;
        place.translation(base + side * (offset * 6.0f));
        setWorldMatrix(size * turn * place);
        tentacle.draw(local + intToFloat(i) * 0.45f);
        // The drawn textures were the material's: bind the tile again.
        tile.setCurrent(0);
    }
}
