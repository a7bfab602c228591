#pragma once
// Error kinds of the core. Callers tell an undecodable picture apart from a failed read or
// write: the catalogue reports the first as an invalid image, the second as an I/O error.

#include <stdexcept>
#include <string>

namespace olmo {

// The bytes are not a picture we can decode (unknown format, corrupt data, limits exceeded).
class InvalidImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file could not be opened, read or written.
class ImageIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An arithmetic error of an image operation (for example a target size of zero).
class ImageMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace olmo
