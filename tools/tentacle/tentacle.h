#pragma once
// A skinned tentacle as a .x document: a tube along +y, tapering to its
// tip, on a chain of bones ("Bone0" at the base, each next one a segment
// further up), every vertex weighted over the (at most four) nearest bones,
// and an animation set "Wave" that bends the chain in a travelling wave and
// loops every `period` seconds. The frame "Tentacle" holds the mesh "Skin"
// (one material, no texture file: scripts bring their own) and the chain.

#include "platform/d3dx9/xfile/xfile_model.h"

namespace dp::tentacle {

struct Shape {
    int rings = 60;    // vertex rings along the tube (at least 2)
    int sides = 16;    // vertices round a ring (plus a seam copy)
    int bones = 12;    // at least 1
    float length = 6.0f;
    float baseRadius = 0.6f;
    float tipRadius = 0.08f;
    float period = 2.0f; // seconds
    float bend = 0.35f;  // radians per bone at the wave's crest
};

xfile::Document makeTentacle(const Shape& shape);

} // namespace dp::tentacle
