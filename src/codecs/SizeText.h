#pragma once
// The file size text of the status bar: "1,023 Bytes", "1.00 KB", "1,024.00 KB", "1.00 MB".

#include <cstdint>
#include <string>
#include <string_view>

namespace olmo {

// Below 1024 bytes the count with thousands separators and " Bytes"; above 1048575 the size
// in MB, otherwise in KB, each with two decimals (rounded half up) and thousands separators.
// The size is a 64-bit count, so files of 2 GiB and more read correctly. A negative size
// (the file was not found) gives an empty text. The separators are the locale's, as UTF-8.
std::string fileSizeText(std::int64_t size, std::string_view thousandsSeparator = ",",
                         std::string_view decimalSeparator = ".");

}  // namespace olmo
