// Meshes before the logo: a knot our own .x writer made (three materials,
// compressed binary, see meshes/make_meshes.cpp) wobbling and sphere-mapped
// with the chrome picture, the teapot, and "demoplayer" extruded in DejaVu
// Sans over them while its letters orbit the knot. Lit by one sun. Drawn from
// a camera of its own (the flight camera is put back at the end) on a
// cleared depth buffer, so the group keeps its place on screen.

mesh knot;
mesh teapot;
mesh word;
mesh[] letters(10);
texture chrome;
light sun;
material steel;
material gold;
material ivory;
string name = "demoplayer";
vector3 knotAt = vector3(0.0f, -1.2f, 0.0f);

void init()
{
    knot = createEditableMeshFromFile("knot.x");
    teapot = createTeapot();
    word = createText(name, "DejaVu Sans", 0.25f);
    for (int i = 0; i < 10; i++)
        letters[i] = createMesh_GetFontLetter(name.letter(i), "DejaVu Sans");
    chrome = createTextureFromFile("chrome.png");
    sun.type = 3;
    sun.diffuse = color(1.0f, 0.95f, 0.9f, 1.0f);
    sun.direction = vector3(0.45f, -0.6f, 0.65f);
    steel.diffuse = color(1.0f, 1.0f, 1.0f, 1.0f);
    steel.ambient = color(0.8f, 0.8f, 0.9f, 1.0f);
    gold.diffuse = color(1.0f, 0.72f, 0.3f, 1.0f);
    gold.ambient = color(0.6f, 0.4f, 0.2f, 1.0f);
    ivory.diffuse = color(0.95f, 0.92f, 1.0f, 1.0f);
    ivory.ambient = color(0.5f, 0.45f, 0.7f, 1.0f);
}

// Rotation about y, then a uniform scale and a move, as one world matrix.
matrix4 place(vector3 at, float size, float turn)
{
    matrix4 spin;
    spin.rotateAxis(vector3(0.0f, 1.0f, 0.0f), turn);
    matrix4 scale;
    scale.scaling(vector3(size, size, size));
    matrix4 move;
    move.translation(at);
    return spin * scale * move;
}

void render(float t)
{
    float local = t - getSceneStart();
    // Everything grows in over the first second and shrinks away over the last.
    float grow = clamp(min(local, getSceneEnd() - t), 0.001f, 1.0f);
    grow = grow * grow * (3.0f - 2.0f * grow);

    startCameraOverride();
    setCameraUp(vector3(0.0f, 1.0f, 0.0f));
    setCameraTarget(vector3(0.0f, 0.0f, 0.0f));
    setCameraPos(vector3(0.0f, 1.0f, -13.0f));
    clearZBuffer();
    sun.bind(0);
    setGlobalAmbient(color(0.3f, 0.3f, 0.35f, 1.0f));
    blendOp_null();
    setSamplerState(0, 1);

    // The knot: wobbled from its rest shape, then mapped for this frame's
    // place and eye (normals recomputed after, for the light).
    matrix4 knotWorld;
    matrix4 tilt;
    tilt.rotateAxis(vector3(1.0f, 0.0f, 0.0f), 0.35f + 0.2f * sin(local * 0.7f));
    knotWorld = tilt * place(knotAt, 1.7f * grow, local * 0.6f);
    setWorldMatrix(knotWorld);
    knot.radialDeform(local * 3.0f, 2.0f, 0.35f, 1.0f, 1.0f);
    knot.updateSphereEnvMap(1);
    textureOp_stdLighting();
    chrome.setCurrent(0);
    steel.setCurrent(1);
    knot.draw();

    // The rest shows the lit material alone.
    textureOp_customColorStage(0, 2, 0, 0, 1);
    gold.setCurrent(1);
    setWorldMatrix(place(vector3(-7.0f, -1.4f, 1.5f), 1.5f * grow, local * 1.1f));
    teapot.draw();
    setWorldMatrix(place(vector3(7.0f, -1.4f, 1.5f), 1.5f * grow, 3.1416f - local * 1.1f));
    teapot.draw();

    ivory.setCurrent(1);
    for (int i = 0; i < 10; i++)
    {
        float a = intToFloat(i) * 0.6283f + local * 0.9f;
        vector3 at = knotAt + vector3(cos(a) * 4.2f, 0.6f * sin(a) - 0.3f, sin(a) * 1.8f);
        setWorldMatrix(place(at, 0.9f * grow, sin(local + intToFloat(i)) * 0.6f));
        letters[i].draw();
    }

    // The word over everything, turning a little to show its depth.
    matrix4 centre;
    centre.translation(vector3(-3.35f, -0.26f, 0.0f));
    setWorldMatrix(centre * place(vector3(0.0f, 3.6f, 0.0f), 1.35f * grow, 0.35f * sin(local * 0.8f)));
    word.draw();

    endCameraOverride();
}
