// olmo-tool filter IN OUT NAME [ARGS]: reads any registered format, applies one colour
// adjustment, filter, turn or mirroring, and writes the format that OUT's extension names.

#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "Tool.h"
#include "codecs/Picture.h"
#include "imaging/ColorFilters.h"
#include "imaging/Stretch.h"

namespace olmo::tool {

namespace {

// from_chars must consume the whole text and the value must be finite; no range is checked here.
double parseReal(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(std::string(option) + " needs a number, not \"" + std::string(text) +
                         "\"");
    return value;
}

// An exact, case-sensitive match; anything else is a usage error naming the four tones.
ToneChroma parseTone(std::string_view text) {
    if (text == "red") return kToneRed;
    if (text == "green") return kToneGreen;
    if (text == "blue") return kToneBlue;
    if (text == "yellow") return kToneYellow;
    throw UsageError("tone needs red, green, blue or yellow, not \"" + std::string(text) + "\"");
}

using Operation = std::function<void(Bitmap&)>;

// argumentCount is checked by runFilter before prepare is called, so prepare can index a[0] up to
// a[argumentCount - 1] without checking.
struct Filter {
    const char* name;
    const char* arguments;  // for the usage text
    std::size_t argumentCount;
    // Checks the arguments (UsageError) and returns the operation.
    std::function<Operation(Arguments)> prepare;
};

// An operation without arguments.
template <class Fn>
std::function<Operation(Arguments)> plain(Fn fn) {
    // Wraps an operation that needs no arguments in a prepare that ignores them and returns the
    // same operation each time.
    return [fn](Arguments) -> Operation { return fn; };
}

// One line per filter name.
const Filter kFilters[] = {
    {"gamma", "G", 1,
     [](Arguments a) -> Operation {
         // The gamma is parsed once here, during prepare; the returned operation captures it by
         // value and applies it later.
         const double g = parseReal("gamma", a[0]);
         return [g](Bitmap& b) { AdjustGamma(b, g); };
     }},
    {"brightness", "V (-255...255)", 1,
     [](Arguments a) -> Operation {
         const int v = parseNumber("brightness", a[0], -255, 255);
         return [v](Bitmap& b) { AdjustBrightness(b, v); };
     }},
    {"contrast", "V (-100...100)", 1,
     [](Arguments a) -> Operation {
         const int v = parseNumber("contrast", a[0], -100, 100);
         return [v](Bitmap& b) { AdjustContrast(b, v); };
     }},
    {"solarize", "", 0, plain([](Bitmap& b) { Solarize(b); })},
    {"negative", "", 0, plain([](Bitmap& b) { MakeNegative(b); })},
    {"grey", "", 0, plain([](Bitmap& b) { MakeGrayscale(b); })},
    {"sepia", "", 0, plain([](Bitmap& b) { MakeSepia(b); })},
    {"rgb", "DR DG DB (each -255...255)", 3,
     [](Arguments a) -> Operation {
         const int dr = parseNumber("rgb", a[0], -255, 255);
         const int dg = parseNumber("rgb", a[1], -255, 255);
         const int db = parseNumber("rgb", a[2], -255, 255);
         // The three deltas are captured by value, so the operation does not depend on the
         // argument strings after prepare returns.
         return [=](Bitmap& b) { AdjustRGB(b, dr, dg, db); };
     }},
    {"tone", "red|green|blue|yellow", 1,
     [](Arguments a) -> Operation {
         const ToneChroma tone = parseTone(a[0]);
         return [tone](Bitmap& b) { ToneFilter(b, tone); };
     }},
    {"emboss", "", 0, plain([](Bitmap& b) { b = Emboss(std::move(b)); })},
    {"sharpen", "", 0, plain([](Bitmap& b) { b = Convolve3x3(std::move(b), kSharpenKernel); })},
    {"rotate90cw", "", 0, plain([](Bitmap& b) { Rotate90(b, true); })},
    {"rotate90ccw", "", 0, plain([](Bitmap& b) { Rotate90(b, false); })},
    {"rotate180", "", 0, plain([](Bitmap& b) { Rotate180(b); })},
    {"mirrorh", "", 0, plain([](Bitmap& b) { MirrorHorizontal(b); })},
    {"mirrorv", "", 0, plain([](Bitmap& b) { MirrorVertical(b); })},
};

// Builds the list for the unknown-filter message, for example "gamma G, brightness V (-255...255),
// ..., solarize, negative, ...".
std::string filterNames() {
    std::string list;
    for (const Filter& f : kFilters) {
        list += list.empty() ? "" : ", ";
        list += f.name;
        // An empty arguments text is false here, so filters without arguments are listed by name
        // alone.
        if (*f.arguments) list += std::string(" ") + f.arguments;
    }
    return list;
}

}  // namespace

int runFilter(Arguments args) {
    // Positions are fixed: input, output, filter name, then exactly the filter's arguments.
    if (args.size() < 3) throw UsageError("needs an input file, an output file and a filter");
    const std::string& in = args[0];
    const std::string& out = args[1];
    const std::string& name = args[2];
    const Filter* filter = nullptr;
    // There is no break, so a later entry with the same name would win; the names in kFilters are
    // all distinct.
    for (const Filter& f : kFilters)
        if (name == f.name) filter = &f;
    if (!filter) throw UsageError("unknown filter \"" + name + "\"; filters: " + filterNames());
    const Arguments filterArgs = args.subspan(3);
    // For example, "rgb 10 20" gives two arguments against three and fails with "rgb takes DR DG
    // DB (each -255...255)".
    if (filterArgs.size() != filter->argumentCount)
        throw UsageError(std::string(filter->name) + " takes " +
                         (filter->argumentCount ? filter->arguments : "no arguments"));
    // The arguments are parsed and the writer chosen before the input is read, so a usage error
    // never opens the file.
    const Operation operation = filter->prepare(filterArgs);
    const WriterRegistry::Format& writer = requireWriter(out);

    Bitmap bitmap;
    try {
        bitmap = readPicture(in);
    } catch (const std::exception& e) {
        reportFailure(in, e.what());
        return kExitFailed;
    }
    // The operations work on 24-bit pixels; a palettised picture is expanded first.
    bitmap.convertTo24();
    // Some operations replace the bitmap, such as emboss and sharpen; others change it in place.
    operation(bitmap);
    try {
        // The filter subcommand takes no save options, so each writer uses its default options.
        savePicture(writer, bitmap, out, WriteOptions{});
    } catch (const std::exception& e) {
        reportFailure(out, e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace olmo::tool
