/*
 * Walks marker parameters and their display attributes from index 1 on, so index 0 is never
 * visited. Each attribute set keeps a digit count for every mode, and the store binds every set to
 * one shared mode value.
 */
#include "smithchart/scMarker.h"

#include <algorithm>

I_scMarkerParam *TscMarker::FirstParam()
{
    iteration_ = 1;
    return &params_[1];
}

I_scMarkerParam *TscMarker::NextParam()
{
    if (iteration_ >= TscParamCount)
        return nullptr;
    ++iteration_;
    // Once the index reaches TscParamCount, this and later calls return null until FirstParam
    // restarts the walk.
    return iteration_ < TscParamCount ? &params_[static_cast<std::size_t>(iteration_)] : nullptr;
}

std::size_t TscParamAttrs::modeIndex() const
{
    // A null mode pointer counts as mode 0; out-of-range modes are clamped to the first or last
    // slot.
    const int mode = mode_ ? *mode_ : 0;
    return static_cast<std::size_t>(std::clamp(mode, 0, TscModeCount - 1));
}

int TscParamAttrs::GetDigits() const
{
    return digits_[modeIndex()];
}

void TscParamAttrs::SetDigits(int digits)
{
    // More than 17 significant digits say nothing more about a double.
    digits_[modeIndex()] = std::clamp(digits, 1, 17);
}

TscParamAttrsStore::TscParamAttrsStore(const TscMode *mode)
{
    // Every set shares the same pointer, so changing the chart's mode switches which digit count
    // all of them use.
    for (TscParamAttrs &a : attrs_)
        a.BindMode(mode);
}

I_scParamAttrs *TscParamAttrsStore::FirstAttrs()
{
    iteration_ = 1;
    return &attrs_[1];
}

I_scParamAttrs *TscParamAttrsStore::NextAttrs()
{
    if (iteration_ >= TscParamCount)
        return nullptr;
    ++iteration_;
    return iteration_ < TscParamCount ? &attrs_[static_cast<std::size_t>(iteration_)] : nullptr;
}
