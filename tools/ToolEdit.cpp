// olmo-tool edit IN OUT [options]: the editor's rebuild on IN (the same edit state and
// rebuild as the editing window), saved to OUT in the format of OUT's extension through the
// editor's save path, with the save options given (defaults as without a settings file).

#if OLMO_HAVE_MODEL

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QString>

#include "Tool.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegTransform.h"
#include "codecs/Picture.h"
#include "model/EditSave.h"
#include "model/EditState.h"
#include "settings/SettingsKeys.h"

namespace olmo::tool {

namespace {

// from_chars must consume the whole text, so "1.5x" or an empty text fails. NaN and infinity are
// refused before the range check, since comparisons with NaN are false. For example, "0" is
// refused, while "0.5" and "100" pass.
float parseGamma(std::string_view text) {
    // Held as the editor holds it: a 32-bit float.
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > 100)
        throw UsageError("--gamma needs a number above 0 and at most 100, not \"" +
                         std::string(text) + "\"");
    return value;
}

// An exact, case-sensitive match against kModes; the names in the error text are a separate list
// and must be kept in step with the table.
ColorMode parseMode(std::string_view text) {
    struct Name {
        const char* name;
        ColorMode mode;
    };
    static constexpr Name kModes[] = {
        {"grey", ColorMode::Grey},         {"negative", ColorMode::Negative},
        {"sepia", ColorMode::Sepia},       {"red", ColorMode::Red},
        {"green", ColorMode::Green},       {"blue", ColorMode::Blue},
        {"yellow", ColorMode::Yellow},     {"emboss", ColorMode::Emboss},
        {"solarize", ColorMode::Solarize},
    };
    for (const Name& n : kModes)
        if (text == n.name) return n.mode;
    throw UsageError(
        "--mode needs grey, negative, sepia, red, green, blue, yellow, emboss or "
        "solarize, not \"" +
        std::string(text) + "\"");
}

// The save options of a settings file that does not exist.
WriteOptions defaultSaveOptions() {
    // Each default comes from the def of its settings key, so options not given on the command
    // line match the editor without a settings file; the PNG filter is set to 0 directly.
    WriteOptions o;
    o.jpegQuality = keys::JpegCompress.def;
    o.jpegProgressive = keys::JpegProgressive.def;
    o.pngLevel = keys::PngLevel.def;
    o.pngFilter = 0;
    o.pngInterlace = keys::PngInterlace.def;
    o.reduceTo236 = false;
    return o;
}

// --lossless: the turns and mirrors done on the JPEG's compressed data, as the editor offers
// for such an edit; Perfect edges unless trim.
int saveLossless(const std::string& in, const std::string& out, const EditState& state, bool orient,
                 bool trim) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> turned;
    // Reading and turning failures name the input, writing failures name the output, and both give
    // exit code 1.
    try {
        bytes = readFileBytes(in);
        // Without --orient, the stored EXIF orientation is ignored and taken as 1.
        const int stored = orient ? readExifOrientation(bytes) : 1;
        // Folds the state's turns and mirrors together with the stored orientation into one
        // orientation; an empty result falls back to 1.
        const int orientation = losslessOrientation(state, stored).value_or(1);
        // Checked before turning, so a picture whose edge blocks are partial fails instead of
        // losing edge pixels; with --trim those pixels are dropped.
        if (!trim && !losslessTurnIsPerfect(bytes, orientation))
            throw std::runtime_error(
                "its edge blocks are partial, so the turn would cut off edge pixels (--trim "
                "allows that)");
        turned = turnJpegLossless(bytes, orientation, trim ? Edges::Trim : Edges::Perfect);
    } catch (const std::exception& e) {
        reportFailure(in, e.what());
        return kExitFailed;
    }
    try {
        writeFileBytes(out, turned);
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int runEdit(Arguments args) {
    std::vector<std::string> files;
    EditState state;
    // Starts from the settings defaults rather than WriteOptions{}, so the save matches the
    // editor's.
    WriteOptions options = defaultSaveOptions();
    bool orient = false;
    bool lossless = false;
    bool trim = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The shared writer options are tried first, so an option such as --quality never reaches
        // the edit options below.
        if (parseWriteOption(args, i, options)) continue;
        const std::string& a = args[i];
        // Takes the next argument as this option's value, advancing i; it throws when the option
        // is the last argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--scale") {
            state.percent = parseNumber(a, value(), EditState::kMinPercent, EditState::kMaxPercent);
        } else if (a == "--gamma") {
            state.gamma = parseGamma(value());
        } else if (a == "--brightness") {
            state.brightness =
                parseNumber(a, value(), -EditState::kMaxBrightness, EditState::kMaxBrightness);
        } else if (a == "--contrast") {
            state.contrast =
                parseNumber(a, value(), -EditState::kMaxContrast, EditState::kMaxContrast);
        } else if (a == "--mode") {
            state.colorMode = parseMode(value());
        } else if (a == "--mirror-h") {
            state.mirrorHorizontal = true;
        } else if (a == "--mirror-v") {
            state.mirrorVertical = true;
        } else if (a == "--left") {
            // Left and right turns are counted separately, each from 0 to 3, and both are kept in
            // the state.
            state.leftTurns = parseNumber(a, value(), 0, 3);
        } else if (a == "--right") {
            state.rightTurns = parseNumber(a, value(), 0, 3);
        } else if (a == "--sharpen") {
            state.sharpenLevel = parseNumber(a, value(), 0, EditState::kMaxSharpenLevel);
        } else if (a == "--orient") {
            orient = true;
        } else if (a == "--lossless") {
            lossless = true;
        } else if (a == "--trim") {
            trim = true;
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) throw UsageError("needs one input and one output file");
    const std::string& in = files[0];
    const std::string& out = files[1];
    // All usage checks run before the input is read, so a bad command line never touches either
    // file.
    const WriterRegistry::Format& writer = requireWriter(out);
    if (options.reduceTo236 && !writer.takesReduction)
        throw UsageError("--colors 236 applies to BMP and PNG output only");
    if (trim && !lossless) throw UsageError("--trim applies to --lossless only");
    if (lossless) {
        if (!isJpegExtension(writer.extension))
            throw UsageError("--lossless writes JPEG output only");
        // With stored orientation 1, losslessOrientation gives a value only for a state the
        // lossless path can carry out; any other edit leaves it empty.
        if (!losslessOrientation(state, 1))
            throw UsageError(
                "--lossless takes no edits but --left, --right, --mirror-h and --mirror-v");
        // The lossless path never decodes pixels, so the write options parsed above play no part
        // in it.
        return saveLossless(in, out, state, orient, trim);
    }

    Bitmap picture;
    try {
        // The editor's rebuild shows a file it cannot read as an empty picture; here that
        // is a failure of the input, named as one.
        readFileBytes(in);
        // decodeName turns the local 8-bit file name into a QString; the --orient flag is handed
        // on as given.
        picture = rebuildPicture(QFile::decodeName(in.c_str()), state, orient);
        if (picture.isEmpty()) throw std::runtime_error("cannot decode the picture");
    } catch (const std::exception& e) {
        reportFailure(in, e.what());
        return kExitFailed;
    }
    try {
        writeEditedPicture(picture, out, writer.extension, options, in);
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace olmo::tool

#endif  // OLMO_HAVE_MODEL
