#pragma once
// Picture formats that only Qt reads, registered in the core's picture registry at start-up.

#include "codecs/Picture.h"

namespace olmo {

// Registers "ICO" and "CUR" (Windows icons and cursors) through Qt's image readers. A file
// with several images gives the largest one; transparent pixels are laid over white, as an
// icon drawn on a fresh bitmap shows. Bytes Qt cannot decode raise InvalidImageError.
void registerQtPictureFormats(PictureRegistry& registry = PictureRegistry::instance());

}  // namespace olmo
