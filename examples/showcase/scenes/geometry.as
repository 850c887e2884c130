// Generated geometry ahead of the flight camera: a plane rippled by this
// scriplet's own function (rebuilt every frame), spinning cubes, sprites in
// several camera-facing variants, the axis lines and a screen-quad frame.
// Everything sits round `anchor`, which the camera flies towards.

texture tile;
vertexBuffer plane;
vertexBuffer cube;
vertexBuffer quad;
vertexBuffer axis;
vertexBuffer frameTop;
vertexBuffer frameBottom;
vertexBuffer frameLeft;
vertexBuffer frameRight;
light sun;
float phase = 0.0f;
vector3 anchor = vector3(0.0f, 0.0f, 40.0f);

// Displacements for the plane: rings running out from its middle.
void ripple(int w, int h, vectorN &out grid)
{
    for (int i = 0; i < w; i++)
    {
        for (int g = 0; g < h; g++)
        {
            float dx = intToFloat(i) / intToFloat(w - 1) - 0.5f;
            float dy = intToFloat(g) / intToFloat(h - 1) - 0.5f;
            float r = sqrt(dx * dx + dy * dy);
            grid.set(3 * (i * w + g) + 2, 3.0f * sin(r * 30.0f - phase) * (1.0f - r));
        }
    }
}

void init()
{
    tile = createTextureFromFile("tile.png");
    cube = createTexturedCube();
    quad = createTexturedQuad();
    axis = createAxis();
    int w = getScreenWidth();
    int h = getScreenHeight();
    int b = h / 60 + 1;
    frameTop = createTexturedQuad2D(0, 0, w, b);
    frameBottom = createTexturedQuad2D(0, h - b, w, b);
    frameLeft = createTexturedQuad2D(0, 0, b, h);
    frameRight = createTexturedQuad2D(w - b, 0, b, h);
    sun.type = 3;
    sun.diffuse = color(1.0f, 0.95f, 0.85f, 1.0f);
    sun.direction = vector3(-0.4f, -1.0f, 0.3f);
}

void render(float t)
{
    float local = t - getSceneStart();
    float fade = clamp(min(local, getSceneEnd() - t), 0.0f, 1.0f);
    phase = local * 4.0f;
    plane = createMeshPlaneDeformed(40, 40, "geometry", "ripple");
    setSamplerState(0, 1);

    // Lit: the plane (laid flat below the origin) and the cubes round it.
    sun.bind(0);
    setGlobalAmbient(color(0.25f, 0.25f, 0.3f, 1.0f));
    textureOp_stdLighting();
    tile.setCurrent(0);
    blendOp_null();
    matrix4 size;
    size.scaling(vector3(12.0f, 12.0f, 12.0f));
    matrix4 centre;
    centre.translation(vector3(-6.0f, -6.0f, 0.0f));
    matrix4 flat;
    flat.rotateAxis(vector3(1.0f, 0.0f, 0.0f), -1.5708f);
    matrix4 down;
    down.translation(anchor + vector3(0.0f, -3.0f, 0.0f));
    setWorldMatrix(size * centre * flat * down);
    plane.draw();

    for (int i = 0; i < 5; i++)
    {
        float a = intToFloat(i) * 1.2566f + local * 0.5f;
        matrix4 middle;
        middle.translation(vector3(-0.5f, -0.5f, -0.5f));
        matrix4 spin;
        spin.rotateAxis(vector3(0.3f, 1.0f, 0.2f), local * 2.0f + intToFloat(i));
        matrix4 place;
        place.translation(anchor + vector3(cos(a) * 5.0f, -1.0f + sin(local + intToFloat(i)) * 0.5f, sin(a) * 5.0f));
        setWorldMatrix(middle * spin * place);
        cube.draw();
    }

    // Unlit: the axes and the sprites show their own colours.
    matrix4 axes;
    axes.scaling(vector3(3.0f, 3.0f, 3.0f));
    matrix4 there;
    there.translation(anchor);
    setWorldMatrix(axes * there);
    textureOp_customColorStage(0, 2, 0, 0, 1);
    axis.draw();

    matrix4 none;
    none.identity();
    setWorldMatrix(none);
    textureOp_null();
    blendOp_blend(fade);
    quad.draw2D(anchor + vector3(0.0f, 2.5f, 0.0f), 0.8f);
    quad.draw2DRotate(anchor + vector3(-3.0f, 2.0f, 0.0f), 0.6f, local);
    quad.draw2DOffset(anchor + vector3(3.0f, 2.0f, 0.0f), 0.6f, vector3(0.0f, sin(local * 2.0f), 0.0f));
    quad.draw2DRotateOffset(anchor + vector3(0.0f, 4.0f, 0.0f), 0.5f, -local, vector3(1.5f, 0.0f, 0.0f));
    quad.draw2DUp(anchor + vector3(0.0f, 0.5f, -4.0f), 0.7f, vector3(sin(local), 1.0f, 0.0f));

    frameTop.draw();
    frameBottom.draw();
    frameLeft.draw();
    frameRight.draw();
}
