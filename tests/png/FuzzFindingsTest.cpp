// Inputs the fuzzers found faults with (tests/data/fuzz), run through the picture loader
// under every extension and through the BMP and JPEG readers directly. Each must end in a
// picture with a size or in InvalidImageError; the expectations below name the fault each
// one showed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Errors.h"
#include "png/GLDPNG.h"

using namespace olmo;
namespace fs = std::filesystem;

namespace {

const fs::path kFindings = fs::path(OLMO_TEST_DATA) / "fuzz";

const PictureRegistry& registry() {
    static const PictureRegistry r = [] {
        PictureRegistry formats;
        registerCoreFormats(formats);
        registerPngFormat(formats);
        return formats;
    }();
    return r;
}

// Loads under one extension: "" when refused with InvalidImageError, else "WxH".
std::string loadAs(const std::vector<std::uint8_t>& bytes, const std::string& extension) {
    Picture picture;
    try {
        picture.loadFromMemory(bytes, extension, registry());
    } catch (const InvalidImageError&) {
        EXPECT_TRUE(picture.isEmpty());
        return "";
    }
    EXPECT_GT(picture.width(), 0);
    EXPECT_GT(picture.height(), 0);
    Bitmap target(9, 9);
    picture.draw(target, {-2, 1, 13, 5});
    return std::to_string(picture.width()) + "x" + std::to_string(picture.height());
}

}  // namespace

TEST(FuzzFindings, EveryPictureLoadsWithASizeOrIsRefused) {
    // What each file gives under the extension of its own format.
    const std::map<std::string, std::string> expected = {
        // IHDR then IEND: the reader ends quietly with no picture, which once passed as a
        // loaded picture of 0 x 0 pixels.
        {"picture/png-without-image-data.png", ""},
    };
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kFindings)) {
        const fs::path& path = entry.path();
        const std::string extension = path.extension().string();
        if (!entry.is_regular_file() || extension == ".ini" || extension == ".md") continue;
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> bytes = readFileBytes(path.string());
        std::string own;
        for (const auto& format : registry().formats()) {
            const std::string result = loadAs(bytes, format.extension);
            if (format.extension == upperExtension(path.string())) own = result;
        }
        const auto it = expected.find(fs::relative(path, kFindings).string());
        if (it != expected.end()) {
            EXPECT_EQ(own, it->second);
            ++seen;
        }
        // The readers behind the loader, the JPEG one at every scale.
        try {
            (void)decodeBmp(bytes);
        } catch (const InvalidImageError&) {
        }
        try {
            JpegImage jpeg(bytes);
            for (auto scale : {JpegImage::Scale::Full, JpegImage::Scale::Half,
                               JpegImage::Scale::Quarter, JpegImage::Scale::Eighth}) {
                jpeg.setScale(scale);
                try {
                    (void)jpeg.decode();
                    (void)jpeg.decodeQuantized236();
                } catch (const InvalidImageError&) {
                }
            }
        } catch (const InvalidImageError&) {
        }
    }
    EXPECT_EQ(seen, expected.size());
}
