// A probe wanders through 3,000 random points held in a nearest-point tree:
// the splitting planes it passes on the way down the tree glow, a few of
// the points show as dots, its nearest point is marked with a cross.

bsp tree;
vectorN points;
texture planeColour;
font letters;
vector3 centre(-3.0f, 0.0f, 48.0f);

void paint(int w, int h, vectorN &out texels)
{
    for (int i = 0; i < w * h; i++)
    {
        texels.set(4 * i + 0, 1.0f);  // blue
        texels.set(4 * i + 1, 0.75f); // green
        texels.set(4 * i + 2, 0.3f);  // red
        texels.set(4 * i + 3, 1.0f);
    }
}

void init()
{
    for (int i = 0; i < 3000; i++)
    {
        points.push_back(centre.x + (randf() * 2.0f - 1.0f) * 10.0f);
        points.push_back(centre.y + (randf() * 2.0f - 1.0f) * 6.0f);
        points.push_back(centre.z + (randf() * 2.0f - 1.0f) * 10.0f);
    }
    tree = createSpacePartitionForNodes(points);
    planeColour = createTexture(2, 2);
    planeColour.fill("probe", "paint");
    letters = createFontFromFile("credits_font");
}

void render(float t)
{
    float p = getSceneProgress();
    float fade = clamp(min(p * 5.0f, (1.0f - p) * 5.0f), 0.0f, 1.0f);
    vector3 probe = centre + vector3(8.0f * sin(0.7f * t), 5.0f * sin(1.1f * t), 8.0f * cos(0.5f * t));

    drawOp_enableZ(0);
    drawOp_noCull();
    setSamplerState(0, 1);
    blendOp_additiveBlendingFactor(0.18f * fade);
    planeColour.setCurrent(0);
    tree.renderBoxTo(probe);

    textureOp_null();
    blendOp_additiveBlendingFactor(0.6f * fade);
    for (int i = 0; i < 3000; i += 15)
        letters.drawCharacter(vector3(points.get(3 * i), points.get(3 * i + 1), points.get(3 * i + 2)), 0.15f, ".");
    blendOp_additiveBlendingFactor(fade);
    letters.drawCharacter(probe, 0.4f, "o");
    int nearest = tree.getClosestPoint(probe);
    if (nearest >= 0)
        letters.drawCharacter(vector3(points.get(3 * nearest), points.get(3 * nearest + 1), points.get(3 * nearest + 2)),
                              0.5f, "+");
}
