/*
 * Turns the system clock's current time into a UTC tIME record with a four-digit year and months
 * counted from one.
 */
#include "png/GLDPNGProperties.h"

#include <ctime>

namespace olmo {

TGLDPNGTime currentPngTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    TGLDPNGTime t;
    // tm_year counts years since 1900 and tm_mon counts months from zero, so both are shifted to
    // the values tIME stores.
    t.year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(utc.tm_mday);
    t.hour = static_cast<std::uint8_t>(utc.tm_hour);
    t.minute = static_cast<std::uint8_t>(utc.tm_min);
    t.second = static_cast<std::uint8_t>(utc.tm_sec);
    return t;
}

}  // namespace olmo
