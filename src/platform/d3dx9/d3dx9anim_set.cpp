/*
 * Turns the AnimationSet objects of a parsed .x document into ID3DXAnimationSet objects and
 * samples them. readAnimationSets walks each set's Animation children. For each, readKeys fills
 * the scale, rotation and translation lists, the lists are sorted by time, and restPose fills the
 * defaults from the frame's matrix. Each AnimationSet answers GetSRT by turning seconds into ticks
 * and letting hold pick the two keys around that tick. A bad key list throws BadKeys from
 * readKeys; readAnimationSets catches it, releases the sets already made and reports the reason.
 */
#include "platform/d3dx9/d3dx9anim_set.h"
#include "platform/d3d9/ref_counted.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace dp {
namespace {

using xfile::Object;

// A key's time is in ticks, the unit of the document's AnimTicksPerSecond, not in seconds.
struct VectorKey {
    double time;
    D3DXVECTOR3 value;
};
struct RotationKey {
    double time;
    D3DXQUATERNION value;
};

// The keys that drive one named frame. Each list is sorted by time in readAnimationSets before any
// sampling, and an empty list means that component comes from the rest pose.
struct Animation {
    std::string frame;
    std::vector<VectorKey> scale, translation;
    std::vector<RotationKey> rotation;
    // The frame's own pose, for components without keys.
    D3DXVECTOR3 restScale{1, 1, 1}, restTranslation{0, 0, 0};
    D3DXQUATERNION restRotation{0, 0, 0, 1};
};

// Thrown by readKeys with a fixed message and caught only in readAnimationSets, which turns it
// into a false return.
struct BadKeys {
    const char* reason;
};

// Finds the keys around ticks and the blend fraction t between them. Example: with keys at 0, 100
// and 300 and ticks 200, upper_bound finds the key at 300, a is the key at 100, and t = (200 -
// 100) / 200 = 0.5.
template <class Key> void hold(const std::vector<Key>& keys, double ticks, const Key*& a, const Key*& b, float& t) {
    // keys is not empty and sorted by time
    if (ticks <= keys.front().time) {
        // At or before the first key, both pointers name that key and t is 0, so the pose holds
        // the first value.
        a = b = &keys.front();
        t = 0;
        return;
    }
    // Likewise, at or after the last key the pose holds the last value.
    if (ticks >= keys.back().time) {
        a = b = &keys.back();
        t = 0;
        return;
    }
    // Here ticks lies strictly between the first and last times, so upper_bound returns neither
    // begin nor end and it - 1 is valid. Among keys with equal times, a is the last of them.
    auto it = std::upper_bound(keys.begin(), keys.end(), ticks, [](double v, const Key& k) { return v < k.time; });
    b = &*it;
    a = &*(it - 1);
    const double span = b->time - a->time;
    t = span > 0 ? float((ticks - a->time) / span) : 0.0f;
}

class AnimationSet final : public dp::RefCounted<ID3DXAnimationSet> {
public:
    // The period runs from tick 0 to the latest key in any list of any animation, in seconds.
    // Example: a last key at 9600 ticks with 4800 ticks per second gives 2. A set with no keys at
    // all has period 0.
    AnimationSet(std::string name, std::vector<Animation> animations, double ticksPerSecond)
        : name_(std::move(name)), animations_(std::move(animations)), ticks_(ticksPerSecond) {
        double last = 0;
        for (const Animation& a : animations_) {
            if (!a.scale.empty())
                last = std::max(last, a.scale.back().time);
            if (!a.rotation.empty())
                last = std::max(last, a.rotation.back().time);
            if (!a.translation.empty())
                last = std::max(last, a.translation.back().time);
        }
        period_ = last / ticks_;
    }
    const char* GetName() override { return name_.c_str(); }
    double GetPeriod() override { return period_; }
    // Wraps any finite position into [0, period). fmod keeps the sign of position, so a negative
    // remainder is shifted up: period 2 and position -0.5 give -0.5, then 1.5. A zero or NaN
    // period, or a non-finite position, gives 0.
    double GetPeriodicPosition(double position) override {
        if (!(period_ > 0) || !std::isfinite(position))
            return 0;
        double p = std::fmod(position, period_);
        if (p < 0)
            p += period_;
        return p;
    }
    UINT GetNumAnimations() override { return UINT(animations_.size()); }
    HRESULT GetAnimationNameByIndex(UINT index, const char** name) override {
        if (!name || index >= animations_.size())
            return D3DERR_INVALIDCALL;
        *name = animations_[index].frame.c_str();
        return D3D_OK;
    }
    // Linear search. When two animations name the same frame, the lower index wins.
    HRESULT GetAnimationIndexByName(const char* name, UINT* index) override {
        if (!name || !index)
            return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < animations_.size(); ++i)
            if (animations_[i].frame == name) {
                *index = i;
                return D3D_OK;
            }
        return D3DERR_NOTFOUND;
    }
    // Samples the three components independently, each from its own key list, or from the rest
    // pose when that list is empty. position is in seconds and is not wrapped here. Example: at
    // 4800 ticks per second, position 0.25 is tick 1200.
    HRESULT GetSRT(double position, UINT index, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation) override {
        if (index >= animations_.size() || !scale || !rotation || !translation)
            return D3DERR_INVALIDCALL;
        const Animation& a = animations_[index];
        const double ticks = position * ticks_;
        // t is shared, but each hold call sets it before its own blend reads it.
        float t = 0;
        if (a.scale.empty()) {
            *scale = a.restScale;
        } else {
            const VectorKey *k0, *k1;
            hold(a.scale, ticks, k0, k1, t);
            D3DXVec3Lerp(scale, &k0->value, &k1->value, t);
        }
        if (a.rotation.empty()) {
            *rotation = a.restRotation;
        } else {
            const RotationKey *k0, *k1;
            hold(a.rotation, ticks, k0, k1, t);
            // Slerp instead of lerp, so the rotation turns at an even rate between keys.
            D3DXQuaternionSlerp(rotation, &k0->value, &k1->value, t);
        }
        if (a.translation.empty()) {
            *translation = a.restTranslation;
        } else {
            const VectorKey *k0, *k1;
            hold(a.translation, ticks, k0, k1, t);
            D3DXVec3Lerp(translation, &k0->value, &k1->value, t);
        }
        return D3D_OK;
    }

private:
    ~AnimationSet() override = default;
    std::string name_;
    std::vector<Animation> animations_;
    double ticks_;
    double period_ = 0;
};

// Returns the first non-reference child of the given type, or nullptr; reference children are
// skipped.
const Object* childOfType(const Object& o, const char* type) {
    for (const Object& c : o.children)
        if (!c.isReference && c.type == type)
            return &c;
    return nullptr;
}

// Reads one AnimationKey's flat number list: the key type, the key count, then for each key its
// time, its value count and that many values. Example: a single rotation key is 0, 1, then time,
// 4, w, x, y, z. Keys are appended, so several AnimationKey objects in one Animation add to the
// same lists.
void readKeys(const Object& key, Animation& a) {
    const std::vector<double>& n = key.numbers;
    size_t at = 0;
    // Every read goes through next, so a list cut short anywhere throws instead of reading past
    // the end.
    auto next = [&] {
        if (at >= n.size())
            throw BadKeys{"an AnimationKey ends early"};
        return n[at++];
    };
    const double type = next();
    const double count = next();
    // A first bound on count before the loop. NaN and negative counts fail, and so does a count
    // larger than the whole list. A fractional count is truncated by the size_t conversion.
    if (!(count >= 0 && count <= double(n.size())))
        throw BadKeys{"an AnimationKey counts more keys than it holds"};
    for (size_t k = 0; k < size_t(count); ++k) {
        const double time = next();
        const double values = next();
        float v[16];
        // Values per key by type: 0 (rotation) takes 4, 1 (scale) and 2 (translation) take 3, and
        // 3 and 4 are 16-value matrices. Any other type gives 0 and is rejected.
        const size_t wanted = type == 0 ? 4 : type == 1 || type == 2 ? 3 : type == 3 || type == 4 ? 16 : 0;
        if (wanted == 0)
            throw BadKeys{"an AnimationKey of an unknown type"};
        if (values != double(wanted))
            throw BadKeys{"an AnimationKey has the wrong number of values for its type"};
        for (size_t i = 0; i < wanted; ++i)
            v[i] = float(next());
        if (type == 0) {
            // v[0] is w in the file's order, while D3DXQUATERNION takes x, y, z, w.
            a.rotation.push_back({time, D3DXQUATERNION(-v[1], -v[2], -v[3], v[0])});
        } else if (type == 1) {
            a.scale.push_back({time, D3DXVECTOR3(v[0], v[1], v[2])});
        } else if (type == 2) {
            a.translation.push_back({time, D3DXVECTOR3(v[0], v[1], v[2])});
        } else {
            // A matrix key is decomposed and adds one key to each of the three lists at the same
            // time. A matrix that will not decompose fails the whole read.
            const D3DXMATRIX m(v);
            D3DXVECTOR3 s, tr;
            D3DXQUATERNION r;
            if (FAILED(D3DXMatrixDecompose(&s, &r, &tr, &m)))
                throw BadKeys{"a matrix key cannot be split into scale, rotation and translation"};
            a.scale.push_back({time, s});
            a.rotation.push_back({time, r});
            a.translation.push_back({time, tr});
        }
    }
}

// Fills the rest pose from the named Frame's FrameTransformMatrix. The identity defaults from
// Animation stay if the name finds no Frame, if the matrix is missing or has fewer than 16
// numbers, or if decomposition fails.
void restPose(const xfile::Document& doc, Animation& a) {
    const Object* frame = findNamed(doc, a.frame);
    if (!frame || frame->type != "Frame")
        return;
    const Object* m = childOfType(*frame, "FrameTransformMatrix");
    if (!m || m->numbers.size() < 16)
        return;
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = float(m->numbers[size_t(i)]);
    const D3DXMATRIX matrix(f);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    if (SUCCEEDED(D3DXMatrixDecompose(&s, &r, &t, &matrix))) {
        a.restScale = s;
        a.restRotation = r;
        a.restTranslation = t;
    }
}

} // namespace

// Returns the first top-level AnimTicksPerSecond whose first number is positive. Zero, negative or
// missing values are passed over, so AnimationSet never divides by zero with the result.
double ticksPerSecond(const xfile::Document& doc) {
    for (const Object& o : doc.objects)
        if (o.type == "AnimTicksPerSecond" && !o.numbers.empty() && o.numbers[0] > 0)
            return o.numbers[0];
    return 4800;
}

// out is cleared first, so on failure the caller gets an empty vector. Sets are built into made
// and moved to out only after every set has been read without error.
bool readAnimationSets(const xfile::Document& doc, std::vector<ID3DXAnimationSet*>& out, std::string& error) {
    out.clear();
    const double ticks = ticksPerSecond(doc);
    std::vector<ID3DXAnimationSet*> made;
    try {
        for (const Object& set : doc.objects) {
            if (set.type != "AnimationSet")
                continue;
            std::vector<Animation> animations;
            for (const Object& child : set.children) {
                if (child.isReference || child.type != "Animation")
                    continue;
                Animation a;
                for (const Object& c : child.children) {
                    // Both a reference child and an inline Frame child name the frame; if there
                    // are several, the last one read wins.
                    if (c.isReference)
                        a.frame = c.name;
                    else if (c.type == "Frame")
                        a.frame = c.name;
                    else if (c.type == "AnimationKey")
                        readKeys(c, a);
                }
                // One generic lambda serves both key types. The sort is stable, so keys with equal
                // times stay in file order for hold.
                auto byTime = [](const auto& x, const auto& y) { return x.time < y.time; };
                std::stable_sort(a.scale.begin(), a.scale.end(), byTime);
                std::stable_sort(a.rotation.begin(), a.rotation.end(), byTime);
                std::stable_sort(a.translation.begin(), a.translation.end(), byTime);
                restPose(doc, a);
                animations.push_back(std::move(a));
            }
            // One object per AnimationSet, even one with no Animation children. It keeps its
            // reference until it is released by the catch below or handed to the caller.
            made.push_back(new AnimationSet(set.name, std::move(animations), ticks));
        }
    } catch (const BadKeys& bad) {
        // None of these has reached out yet, so releasing here drops each set built so far.
        for (ID3DXAnimationSet* s : made)
            s->Release();
        error = bad.reason;
        return false;
    }
    out = std::move(made);
    return true;
}

} // namespace dp
