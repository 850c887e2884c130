// A field of stars in a tunnel around the camera path. Each star is a glow
// sprite placed on the screen by projecting its position through the view
// and projection the camera path set up, smaller and dimmer with distance.
// Each star also follows one of 16 low bands of the music's spectrum.

texture glow;
vectorN stars;
int starCount = 360;

void initGlobals()
{
    stars = vectorN(starCount * 3);
}

void init()
{
    glow = createTextureFromFile("glow.png");
    for (int i = 0; i < starCount; i++)
    {
        float angle = randf() * 6.2832f;
        float radius = 2.5f + randf() * 14.0f;
        float z = -60.0f + randf() * 130.0f;
        stars.set3(i * 3, cos(angle) * radius, sin(angle) * radius, z);
    }
}

void begin()
{
    logPrint1v("camera at begin", getCameraPos());
}

void end()
{
    logPrint("stars end");
}

void render(float t)
{
    matrix4 view = getCameraViewMatrix();
    matrix4 projection = getCameraProjMatrix();
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    float fade = getCurveData("fade");
    setSamplerState(0, 1);
    float[] level(16);
    for (int b = 0; b < 16; b++)
        level[b] = clamp(musicGetSpectrumInfo(b, 128), 0.0f, 1.0f);
    for (int i = 0; i < starCount; i++)
    {
        vector3 p;
        stars.getVector3(i * 3, p);
        vector3 eye = p * view;
        if (eye.z < 4.0f)
            continue;
        vector3 clip = p * (view * projection);
        float size = 0.9f / eye.z;
        // Dim far away, and fade out close by instead of filling the screen.
        float brightness = clamp(1.6f - eye.z / 45.0f, 0.0f, 1.0f) * clamp((eye.z - 4.0f) / 6.0f, 0.0f, 1.0f) * fade;
        brightness = clamp(brightness * (1.0f + 0.8f * level[i % 16]), 0.0f, 1.0f);
        if (brightness <= 0.01f)
            continue;
        blendOp_additiveBlendingFactor(brightness);
        glow.renderScaledOverlay(0.5f * clip.x / eye.z, -0.5f * clip.y / eye.z, size, size * aspect);
    }
}
