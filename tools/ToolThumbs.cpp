// olmo-tool thumbs FOLDER OUTDIR [--cell 48|60|70|78] [--fast] [--background RRGGBB]
//                               [--threads N] [--no-cache] [--orient]
// Renders the catalogue's thumbnails of a folder's JPEG files into OUTDIR as 24-bit BMP
// files named after each picture with ".bmp" appended, with the catalogue's listing,
// renderer, placeholder, worker threads and disk cache. Prints nothing on success; each file
// that failed is named on stderr and makes the exit code 1; the others are still written.

#if OLMO_HAVE_MODEL

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Tool.h"
#include "codecs/Bmp.h"
#include "codecs/ThumbnailFile.h"
#include "io/ReplaceFile.h"
#include "model/ThumbnailBuild.h"
#include "model/ThumbnailCache.h"
#include "platform/files/FolderListing.h"

namespace olmo::tool {

namespace {

struct Options {
    std::string folder;
    std::string outDir;
    ThumbnailStyle style;
    int threads = 0;
    bool cache = true;
};

Rgb parseColour(const std::string& text) {
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int v[6];
    for (std::size_t i = 0; i < 6 && i < text.size(); ++i) v[i] = hex(text[i]);
    bool ok = text.size() == 6;
    for (std::size_t i = 0; ok && i < 6; ++i) ok = v[i] >= 0;
    if (!ok) throw UsageError("--background needs six hex digits RRGGBB, not \"" + text + "\"");
    return {static_cast<std::uint8_t>(v[0] * 16 + v[1]),
            static_cast<std::uint8_t>(v[2] * 16 + v[3]),
            static_cast<std::uint8_t>(v[4] * 16 + v[5])};
}

Options parseOptions(Arguments args) {
    Options o;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--fast") {
            o.style.smooth = false;
        } else if (a == "--no-cache") {
            o.cache = false;
        } else if (a == "--orient") {
            o.style.exifOrientation = true;
        } else if (a == "--cell") {
            const std::string& v = value();
            const int cell = parseNumber(a, v, 1, 1000);
            if (cell != 48 && cell != 60 && cell != 70 && cell != 78)
                throw UsageError("--cell takes 48, 60, 70 or 78, not \"" + v + "\"");
            o.style.cell = {cell, cell};
        } else if (a == "--background") {
            o.style.background = parseColour(value());
        } else if (a == "--threads") {
            o.threads = parseNumber(a, value(), 0, 256);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) throw UsageError("needs a FOLDER and an OUTDIR");
    o.folder = positional[0];
    o.outDir = positional[1];
    return o;
}

std::vector<std::string> listPictures(const std::string& folder) {
    const QStringList listed =
        files::listMatchingFiles(QFile::decodeName(folder.c_str()), QStringLiteral("*.jpg;*.jpeg"));
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(listed.size()));
    for (const QString& path : listed) out.push_back(QFile::encodeName(path).toStdString());
    return out;
}

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

int runThumbs(Arguments args) {
    const Options o = parseOptions(args);
    std::error_code error;
    if (!std::filesystem::is_directory(o.folder, error)) {
        reportFailure(o.folder, "no such folder");
        return kExitFailed;
    }
    std::filesystem::create_directories(o.outDir, error);
    if (!std::filesystem::is_directory(o.outDir, error)) {
        reportFailure(o.outDir, "cannot make the output folder");
        return kExitFailed;
    }
    const std::vector<std::string> files = listPictures(o.folder);
    std::shared_ptr<ThumbnailCache> cache;
    if (o.cache) cache = std::make_shared<ThumbnailCache>();

    // Unlike the catalogue, one unreadable file does not end the run: each is reported.
    std::vector<std::exception_ptr> errors(files.size());
    ThumbnailBuild build(files.size(), o.threads, [&](std::size_t i) -> BuiltThumbnail {
        try {
            if (cache) return cache->render(files[i], o.style);
            return {renderThumbnailFile(files[i], o.style), false};
        } catch (...) {
            errors[i] = std::current_exception();
            return {};
        }
    });
    int failures = 0;
    while (std::optional<ThumbnailBuild::Result> result = build.waitNext()) {
        const std::string& file = files[result->index];
        if (errors[result->index]) {
            reportFailure(file, messageOf(errors[result->index]));
            ++failures;
            continue;
        }
        const std::string name = std::filesystem::path(file).filename().string();
        // Written atomically but not flushed to disk: a thumbnail can always be made again,
        // and a flush per file would cost more than rendering it.
        const std::string target = (std::filesystem::path(o.outDir) / (name + ".bmp")).string();
        io::ReplaceOptions unflushed;
        unflushed.flush = false;
        const io::Status status =
            io::replaceFile(target, encodeBmp(result->built.thumbnail.cell), unflushed);
        if (!status.ok()) {
            reportFailure(file, "cannot write " + target + ": " + status.error.message());
            ++failures;
        }
    }
    return failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace olmo::tool

#endif
