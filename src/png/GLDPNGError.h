#pragma once
// EGLDPNG: every error of the PNG codec, reading or writing, with its fixed English message.
// It is an InvalidImageError, so callers tell a bad PNG apart from a failed read or write
// (the streams throw ImageIoError themselves).

#include <string>

#include "imaging/Errors.h"

namespace olmo {

class EGLDPNG : public InvalidImageError {
public:
    using InvalidImageError::InvalidImageError;
};

}  // namespace olmo
