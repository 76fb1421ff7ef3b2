// KiveAnimationResource: key-frame animations over sprite definitions, their
// manager, and the reader of the "Animation" and "KeyFrame" elements of .sprite
// scripts.
#include "KiveAnimationResource.h"

namespace kive {

// Keeps an ordered list of key frames that it owns, together with a duration and a load state. The
// four state methods only record the new state and leave the key frames alone.
Animation_Resource::Animation_Resource(const std::string& name)
    : Resource(name, "animation"), duration_(0.0f)
{
}

Animation_Resource::~Animation_Resource()
{
    remove_all_keyframe();
}

void Animation_Resource::prepare()
{
    if (state_ != state_prepared)
        state_ = state_prepared;
}

void Animation_Resource::unprepare()
{
    state_ = state_unprepared;
}

void Animation_Resource::load()
{
    if (state_ != state_loaded)
        state_ = state_loaded;
}

void Animation_Resource::unload()
{
    state_ = state_unloaded;
}

// Takes over the key. With three keys, index 1 puts it before the second, while -1 or 3 appends
// it; a null key is ignored.
void Animation_Resource::insert_keyframe(Animation_Keyframe* key, int index)
{
    if (!key)
        return;
    if (index >= 0 && index < number_of_keyframe())
        keyframes_.insert(keyframes_.begin() + index, key);
    else
        keyframes_.push_back(key);
}

void Animation_Resource::remove_keyframe(int index)
{
    if (index < 0 || index >= number_of_keyframe())
        return;
    // The list holds plain pointers, so erasing alone would not free the key.
    delete keyframes_[static_cast<std::size_t>(index)];
    keyframes_.erase(keyframes_.begin() + index);
}

void Animation_Resource::remove_all_keyframe()
{
    for (Animation_Keyframe* key : keyframes_)
        delete key;
    // Leaves no deleted pointers behind, so the list can be filled again.
    keyframes_.clear();
}

Animation_Keyframe* Animation_Resource::get_keyframe(int index) const
{
    if (index < 0 || index >= number_of_keyframe())
        return nullptr;
    return keyframes_[static_cast<std::size_t>(index)];
}

} // namespace kive
