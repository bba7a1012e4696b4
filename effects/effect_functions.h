// The effects' colours at a time, in seconds at the effect's speed: the
// functions behind the table of effect_kinds.cpp.
#pragma once

#include "effects/effect.h"

namespace ambx::effects {

protocol::Colours colour_loop(const EffectParameters &parameters, double seconds);
protocol::Colours rainbow(const EffectParameters &parameters, double seconds);
protocol::Colours breathing(const EffectParameters &parameters, double seconds);
protocol::Colours wave(const EffectParameters &parameters, double seconds);
protocol::Colours aurora(const EffectParameters &parameters, double seconds);

protocol::Colours candle(const EffectParameters &parameters, double seconds);
protocol::Colours fire(const EffectParameters &parameters, double seconds);
protocol::Colours television(const EffectParameters &parameters, double seconds);

protocol::Colours sunrise(const EffectParameters &parameters, double seconds);

} // namespace ambx::effects
