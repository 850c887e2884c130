/*
 * Parses the keyed blocks of a description: key lists for paths, and curve blocks of points, all
 * read from one shared DescriptionTokens stream. readKeyList reads an optional versioned header
 * and then each key through readKey, whose fields depend on the key version and the target mode.
 * It finishes by deriving each key's view direction and segment length with computeKeyGeometry.
 * Every reader returns false as soon as a token read fails, so the stream's failure flag carries
 * the error back to the caller.
 */
#include "timeline/description_blocks.h"

#include <utility>
#include <vector>

namespace dp {

namespace {

bool readVec3(DescriptionTokens& tokens, D3DXVECTOR3& v) {
    return tokens.readFloat(v.x) && tokens.readFloat(v.y) && tokens.readFloat(v.z);
}

// Fields are read in file order. A key version below 2 leaves fov as it was, and one below 3
// leaves aspectScale, so those values come from the key passed in.
bool readKey(DescriptionTokens& tokens, int32_t keyVersion, int32_t targetMode, PathKey& key,
             KeyedPath& path) {
    if (!tokens.readInt(key.interpolation) || !tokens.readFloat(key.time) ||
        !tokens.readFloat(key.tangentScale) || !readVec3(tokens, key.position) ||
        !readVec3(tokens, key.target) || !readVec3(tokens, key.up))
        return false;
    // The moving or fixed look-at point belongs to the path: the last key's values win.
    if (keyVersion >= 4 && (targetMode == 3 || targetMode == 4)) {
        if (!readVec3(tokens, path.targetFrom))
            return false;
        if (targetMode == 4 && !readVec3(tokens, path.targetTo))
            return false;
    }
    if (!tokens.readFloat(key.nearPlane) || !tokens.readFloat(key.farPlane))
        return false;
    if (keyVersion >= 2 && !tokens.readFloat(key.fov))
        return false;
    if (keyVersion >= 3 && !tokens.readFloat(key.aspectScale))
        return false;
    return true;
}

} // namespace

// Interior keys get the mean of the distances to both neighbours, and end keys get the distance to
// their one neighbour. For example, positions at x = 0, 2, 6 give lengths 2, 3, 4.
void computeKeyGeometry(KeyedPath& path) {
    auto& keys = path.keys;
    // Points from the target toward the position.
    for (auto& key : keys)
        key.viewDirection = normalize(key.position - key.target);
    std::size_t n = keys.size();
    if (n < 2)
        return;
    auto distance = [&](std::size_t a, std::size_t b) { return length(keys[b].position - keys[a].position); };
    keys[0].segmentLength = distance(0, 1);
    for (std::size_t i = 1; i + 1 < n; ++i)
        keys[i].segmentLength = (distance(i - 1, i) + distance(i, i + 1)) / 2.0f;
    keys[n - 1].segmentLength = distance(n - 2, n - 1);
}

// A head of -1 introduces the versioned form (version, target mode, count). Any other head is
// itself the key count, read with version 0 and target mode 0.
bool readKeyList(DescriptionTokens& tokens, KeyedPath& path) {
    int32_t head = 0;
    if (!tokens.readInt(head))
        return false;
    int32_t keyVersion = 0;
    int32_t targetMode = 0;
    int32_t keyCount = head;
    if (head == -1) {
        if (!tokens.readInt(keyVersion) || !tokens.readInt(targetMode) || !tokens.readInt(keyCount))
            return false;
    }
    // Set before the keys are read, so a list that fails later still leaves the new mode on the
    // path.
    path.targetMode = targetMode;
    // A negative count cannot size a list: the load fails.
    if (keyCount < 0)
        return tokens.markFailed();
    // Keys are read one by one over the existing ones (new ones start as the
    // default key), so a count the file cannot hold costs no memory.
    std::vector<PathKey> keys;
    for (int32_t i = 0; i < keyCount; ++i) {
        PathKey key = static_cast<std::size_t>(i) < path.keys.size() ? path.keys[static_cast<std::size_t>(i)]
                                                                     : defaultKey();
        if (!readKey(tokens, keyVersion, targetMode, key, path))
            return false;
        keys.push_back(key);
    }
    // The keys are replaced only after every key has been read. On failure, path.keys keeps its
    // old contents, but targetFrom and targetTo may already have been written by readKey.
    path.keys = std::move(keys);
    computeKeyGeometry(path);
    return true;
}

// Version 2 and later carry an easing value before the point count; older blocks leave
// curve.easing unchanged. The points are cleared first, so a failure midway leaves only the points
// read so far. A zero or negative count gives an empty list.
bool readCurveBlock(DescriptionTokens& tokens, Curve& curve) {
    int32_t curveVersion = 0;
    if (!tokens.readInt(curveVersion))
        return false;
    if (curveVersion >= 2 && !tokens.readInt(curve.easing))
        return false;
    int32_t pointCount = 0;
    if (!tokens.readInt(pointCount))
        return false;
    curve.points.clear();
    for (int32_t i = 0; i < pointCount; ++i) {
        CurvePoint point;
        if (!tokens.readFloat(point.x) || !tokens.readFloat(point.y) || !tokens.readFloat(point.weight))
            return false;
        curve.points.push_back(point);
    }
    return true;
}

} // namespace dp
