#pragma once
// Error kinds of the core. Callers tell an undecodable picture apart from a failed read or
// write: the catalogue reports the first as an invalid image, the second as an I/O error.
//
// The core's policy: an operation whose documentation says it does nothing in a case (an
// empty bitmap, an argument outside its range) returns without a change and without an
// error. Anything else that keeps an operation from doing its work throws: running out of
// memory throws std::bad_alloc (never caught to carry on as if nothing happened), and a call
// that breaks an operation's contract throws ImageContractError.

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

// A call outside an operation's contract (a bitmap of a format the operation does not take,
// a destination of the wrong size): a bug in the caller, not bad input data.
class ImageContractError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace olmo
