// olmo-tool renumber FOLDER [--form 0|1|2] [--name TEXT] [--start N] [--digits N]
//                           [--ext keep|upper|lower|TEXT]
// Gives every JPEG file of a folder a numbered name with the rename engine of the sequential
// rename dialog, without asking. Prints "old → new" for each file that got a new name and a
// summary line; a file that could not be renamed keeps its name and makes the exit code 1.

#if OLMO_HAVE_FILES

#include <QFile>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Tool.h"
#include "platform/files/FolderListing.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/SequentialRename.h"

namespace olmo::tool {

namespace {

// Semicolon-separated patterns for .jpg and .jpeg; .jpe is not in the mask.
const QString kMask = QStringLiteral("*.jpg;*.jpeg");

struct Options {
    std::string folder;
    files::RenamePattern pattern;
};

// An argument of more than two characters that starts with "--" always takes the next argument as
// its value. Anything else is the folder, and only one folder is allowed, so a bare "--" is taken
// as a folder name.
Options parseOptions(Arguments args) {
    Options o;
    bool haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--form") {
                // The range 0 to 2 is checked before the cast, so only those three values reach
                // Form.
                o.pattern.form =
                    static_cast<files::RenamePattern::Form>(parseNumber(a, value, 0, 2));
            } else if (a == "--name") {
                o.pattern.name = value;
                haveName = true;
            } else if (a == "--start") {
                o.pattern.start = parseNumber(a, value, 0, 99999);
            } else if (a == "--digits") {
                o.pattern.digits = parseNumber(a, value, 1, 10);
            } else if (a == "--ext") {
                using Ext = files::RenamePattern::Extension;
                if (value == "keep") {
                    o.pattern.extension = Ext::Keep;
                } else if (value == "upper") {
                    o.pattern.extension = Ext::Upper;
                } else if (value == "lower") {
                    o.pattern.extension = Ext::Lower;
                } else {
                    // An empty text or a lone dot would name no extension, so both are refused.
                    if (value.empty() || value == ".")
                        throw UsageError("--ext needs keep, upper, lower or an extension");
                    if (value.find('/') != std::string::npos)
                        throw UsageError("--ext cannot hold a \"/\"");
                    o.pattern.extension = Ext::Replace;
                    o.pattern.newExtension = value;
                }
            } else {
                throw UsageError("unknown option " + a);
            }
        } else if (o.folder.empty()) {
            o.folder = a;
        } else {
            throw UsageError("one folder only, not also \"" + a + "\"");
        }
    }
    if (o.folder.empty()) throw UsageError("no folder given");
    // These checks run after the loop, so options may come in any order.
    if (o.pattern.form != files::RenamePattern::Form::NumberOnly && o.pattern.name.empty())
        throw UsageError("--form 1 and 2 need a --name");
    // haveName records that --name was given even when its text is empty, so "--name ''" with form
    // 0 is refused too.
    if (o.pattern.form == files::RenamePattern::Form::NumberOnly && haveName)
        throw UsageError("--name goes with --form 1 or 2");
    if (o.pattern.name.find('/') != std::string::npos)
        throw UsageError("--name cannot hold a \"/\"");
    return o;
}

// Paths come back in the local 8-bit encoding through encodeName, the form runSequentialRename and
// fileNameOf are given.
std::vector<std::string> listJpegFiles(const std::string& folder) {
    const QStringList listed = files::listMatchingFiles(QFile::decodeName(folder.c_str()), kMask);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(listed.size()));
    for (const QString& path : listed) out.push_back(QFile::encodeName(path).toStdString());
    return out;
}

}  // namespace

int runRenumber(Arguments args) {
    const Options o = parseOptions(args);
    std::error_code error;
    // The folder is made absolute before listing; an error from absolute and a path that is not a
    // folder are both reported as "no such folder".
    const std::string folder = std::filesystem::absolute(o.folder, error).string();
    if (error || !files::isDirectory(folder)) {
        reportFailure(o.folder, "no such folder");
        return kExitFailed;
    }
    const std::vector<std::string> listed = listJpegFiles(folder);
    if (listed.empty()) {
        std::printf("no JPEG files to rename in %s\n", o.folder.c_str());
        return kExitOk;
    }

    // Along with the first listing, the engine gets a callback that lists the folder again with
    // the same mask.
    const files::RenameResult result =
        files::runSequentialRename(listed, o.pattern, [&folder] { return listJpegFiles(folder); });

    std::size_t changed = 0;
    for (const auto& step : result.renamed) {
        // A step whose name did not change counts as already having its name and is not printed.
        if (step.from == step.to) continue;
        ++changed;
        std::printf("%s → %s\n", files::fileNameOf(step.from).c_str(),
                    files::fileNameOf(step.to).c_str());
    }
    for (const std::string& path : result.failed)
        reportFailure(path, "could not be renamed; it keeps its name");
    for (const std::string& path : result.stuck)
        reportFailure(path, "left under this interim name: its former name was taken meanwhile");

    // For example, with 10 listed, 6 changed and 1 failed, this prints "6 of 10 files renamed, 3
    // already had their name, 1 could not be renamed" and returns 1.
    const std::size_t notRenamed = result.failed.size() + result.stuck.size();
    std::printf("%zu of %zu files renamed", changed, listed.size());
    // The comparison comes first because the subtraction is unsigned and would wrap if nothing
    // were left over.
    if (listed.size() > changed + notRenamed)
        std::printf(", %zu already had their name", listed.size() - changed - notRenamed);
    if (notRenamed > 0) std::printf(", %zu could not be renamed", notRenamed);
    std::printf("\n");
    return notRenamed > 0 ? kExitFailed : kExitOk;
}

}  // namespace olmo::tool

#endif  // OLMO_HAVE_FILES
