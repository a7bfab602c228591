#pragma once
// Progress of a long codec operation, as TGLDPNG hands it to its caller: starting (0 %),
// running (1 ... 99 %) and ending (100 %).

#include <functional>

namespace olmo {

enum class TProgressStage { psStarting, psRunning, psEnding };

using TProgressEvent = std::function<void(TProgressStage stage, int percent)>;

}  // namespace olmo
