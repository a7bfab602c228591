#pragma once
// The benchmarks' readers for the corpus: its folder, binary PPM photographs and raw RGB rows.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace olmo::bench {

// $OLMO_BENCH_CORPUS, else the corpus the build was configured with.
inline std::string corpusDir() {
    const char* env = std::getenv("OLMO_BENCH_CORPUS");
    return env && *env ? env : OLMO_BENCH_CORPUS;
}

// Packed R, G, B rows of width x height pixels from a raw file; empty (with a message on
// stderr) when the file is missing or short.
inline std::vector<std::uint8_t> readRawRgb(const std::string& path, int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::ifstream f(path, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
        std::fprintf(stderr, "missing %s (run make-corpus.sh)\n", path.c_str());
        return {};
    }
    return rgb;
}

// The same pixels as a 24-bit bitmap (blue, green, red).
inline Bitmap bitmapFromRgb(const std::vector<std::uint8_t>& rgb, int width, int height) {
    Bitmap b = Bitmap::uninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = rgb.data() + static_cast<std::size_t>(width) * 3 * y;
        std::uint8_t* d = b.scanLine(y);
        for (int x = 0; x < width; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    return b;
}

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
