// A tunnel drawn entirely by an effect: the wall texture is baked at load
// time by a texture shader ("marble.fx"), and the effect "tunnel.fx" draws
// two passes over one full-screen quad: the wall, then rings of light added
// on top, both moving with the scene's time and the kick drum. It fades in
// over the end of the credits; the finale fades it out.
//
// Texture shaders are read from the working directory, not from the data
// set, so "marble.fx" ships loose beside demo.dat and the player is started
// in that folder. When it is missing the wall is painted here instead, and
// the tunnel still runs.

effect tunnel;
texture wall;
extern float fadeIn = 1.5f;

// The stand-in wall: violet and cyan stripes that repeat across the tile,
// with bright seams in alpha for the rings to catch.
void paint(int w, int h, vectorN &out texels)
{
    for (int y = 0; y < h; y++)
    {
        for (int x = 0; x < w; x++)
        {
            float phase = 6.2831853f * (2.0f * intToFloat(x) / intToFloat(w) + intToFloat(y) / intToFloat(h));
            float band = 0.5f + 0.5f * sin(phase);
            float seam = pow(1.0f - abs(sin(phase)), 8.0f);
            int i = 4 * (y * w + x);
            texels.set(i + 0, 0.35f + 0.65f * band);         // blue
            texels.set(i + 1, 0.05f + 0.55f * band * band);  // green
            texels.set(i + 2, 0.12f + 0.3f * (1.0f - band)); // red
            texels.set(i + 3, seam);
        }
    }
}

void init()
{
    tunnel = createEffectFromFile("tunnel.fx");
    wall = generateProceduralTextureFromFile("marble.fx", "marble", "", 256, 256);
    int w = 0;
    int h = 0;
    wall.getSize(w, h);
    if (w > 0)
    {
        logPrint("tunnel wall baked from marble.fx, " + w + "x" + h);
    }
    else
    {
        wall = createTexture(64, 64);
        wall.fill("tunnel", "paint");
        logPrint("tunnel wall painted: no marble.fx in the working directory");
    }
}

void begin()
{
    musicSyncChannel(1);
}

// 0 .. 1: how hard and how recently the kick drum sounded.
float kick()
{
    float since;
    float note;
    float volume;
    if (musicChannelGetinfo(1, since, note, volume) == 0)
        return 0.0f;
    return volume / 64.0f * clamp(1.0f - since * 4.0f, 0.0f, 1.0f);
}

void render(float t)
{
    float since = t - getSceneStart();
    float fade = clamp(since / fadeIn, 0.0f, 1.0f);
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    float pulse = kick();
    tunnel.setParamFloat("Time", since);
    tunnel.setParamFloat("Fade", fade);
    tunnel.setParamFloat("Aspect", aspect);
    tunnel.setParamFloat("Pulse", pulse);
    uint passes = 0;
    tunnel.begin(passes, 0);
    for (uint p = 0; p < passes; p++)
    {
        tunnel.beginPass(p);
        wall.renderOverlayForVertexShader(0, 0);
        tunnel.endPass();
    }
    tunnel.end();
}
