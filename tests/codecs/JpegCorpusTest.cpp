#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "codecs/JpegImage.h"
#include "imaging/Errors.h"

using namespace olmo;

namespace {

enum Outcome { kClean = 0, kError = 1, kWarning = 2 };

// Decodes a file at full size the way the viewer does and classifies the result.
Outcome decodeOutcome(const std::string& path, std::string& message) {
    try {
        JpegImage jpeg;
        jpeg.loadFromFile(path);
        jpeg.decode();
        message = jpeg.firstWarning();
        return jpeg.warningCount() > 0 ? kWarning : kClean;
    } catch (const InvalidImageError& e) {
        message = e.what();
        return kError;
    }
}

}  // namespace

// Every file of the public corpus lands in the class the reference decoder gives it (same
// library, so the same warnings and errors), except where our own limits refuse a file.
TEST(JpegCorpus, EveryFileHasTheReferenceOutcome) {
    const std::string root = std::string(OLMO_TEST_DATA) + "/jpeg/";
    // Our pixel limit refuses this header (65500 x 65500, over 2^28 pixels) before decoding;
    // the reference decoder spends seconds filling it with grey and only warns.
    const std::map<std::string, Outcome> ours = {
        {"generated/bad_dims_65500x65500.jpg", kError},
    };
    std::ifstream table(root + "djpeg-2.1.5-results.tsv");
    ASSERT_TRUE(table) << "corpus table missing";
    std::string line;
    std::getline(table, line);  // header
    int files = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string exitCode, rss, cpu, file;
        std::getline(fields, exitCode, '\t');
        std::getline(fields, rss, '\t');
        std::getline(fields, cpu, '\t');
        std::getline(fields, file, '\t');
        if (file.empty()) continue;
        Outcome expected = static_cast<Outcome>(std::stoi(exitCode));
        if (const auto it = ours.find(file); it != ours.end()) expected = it->second;
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        const Outcome got = decodeOutcome(root + file, message);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(got, expected) << file << ": " << message;
        EXPECT_LT(seconds, 5.0) << file;
        ++files;
    }
    EXPECT_GE(files, 240);
}
