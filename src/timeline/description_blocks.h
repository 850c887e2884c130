#pragma once
// Readers of the keyed blocks of a description file: key lists (camera paths
// and paths) and curve blocks. A failed read leaves the token stream failed;
// the caller notices at its next check.

#include "timeline/description_tokens.h"
#include "timeline/timeline_entry.h"

namespace dp {

bool readKeyList(DescriptionTokens& tokens, KeyedPath& path);
bool readCurveBlock(DescriptionTokens& tokens, Curve& curve);

// viewDirection of every key and the segment lengths (distance to the
// neighbouring keys); a list with fewer than two keys keeps its lengths.
void computeKeyGeometry(KeyedPath& path);

} // namespace dp
