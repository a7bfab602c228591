#include "codecs/SizeText.h"

namespace olmo {

namespace {

std::string grouped(std::int64_t value, std::string_view separator) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// size / unit with two decimals, rounded half up, in exact integer arithmetic.
std::string withTwoDecimals(std::int64_t size, std::int64_t unit, std::string_view thousands,
                            std::string_view decimal) {
    // size < 2^63 / 100 for every file a file system can hold, so size * 100 cannot overflow;
    // split it anyway so that no input can.
    const std::int64_t whole = size / unit;
    const std::int64_t rest = size % unit;
    std::int64_t hundredths = (rest * 100 + unit / 2) / unit;
    std::int64_t units = whole;
    if (hundredths == 100) {
        ++units;
        hundredths = 0;
    }
    std::string out = grouped(units, thousands);
    out += decimal;
    out += static_cast<char>('0' + hundredths / 10);
    out += static_cast<char>('0' + hundredths % 10);
    return out;
}

}  // namespace

std::string fileSizeText(std::int64_t size, std::string_view thousandsSeparator,
                         std::string_view decimalSeparator) {
    if (size < 0) return {};
    if (size < 1024) return grouped(size, thousandsSeparator) + " Bytes";
    if (size > 1048575)
        return withTwoDecimals(size, 1048576, thousandsSeparator, decimalSeparator) + " MB";
    return withTwoDecimals(size, 1024, thousandsSeparator, decimalSeparator) + " KB";
}

}  // namespace olmo
