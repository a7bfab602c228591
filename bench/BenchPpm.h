#pragma once
// The benchmarks' reader for the corpus's binary PPM photographs.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace olmo::bench {

// Reads a binary PPM (P6, maxval 255) into a 24-bit bitmap; an empty bitmap on any problem.
inline Bitmap readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    auto token = [&in]() {
        std::string t;
        char c;
        while (in.get(c)) {
            if (c == '#' && t.empty()) {
                std::string rest;
                std::getline(in, rest);
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                continue;
            }
            t += c;
        }
        return t;
    };
    if (token() != "P6") return {};
    const int w = std::atoi(token().c_str());
    const int h = std::atoi(token().c_str());
    const int maxval = std::atoi(token().c_str());
    if (w <= 0 || h <= 0 || maxval != 255) return {};
    Bitmap b(w, h);
    std::vector<char> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        if (!in.read(row.data(), static_cast<std::streamsize>(row.size()))) return {};
        std::uint8_t* p = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = static_cast<std::uint8_t>(row[3 * x + 2]);
            p[3 * x + 1] = static_cast<std::uint8_t>(row[3 * x + 1]);
            p[3 * x + 2] = static_cast<std::uint8_t>(row[3 * x]);
        }
    }
    return b;
}

}  // namespace olmo::bench
